// The views of a device: Chords (the live slide and the next, chords above syllables, in
// the player's own key) and Lyrics (large type, dark, the next line, the player's own
// transliteration mode).
import { h } from '../core/dom.js';
import { buildColumn } from '../live/columns.js';
import { capoText, keyName, renderChordLine } from './chords.js';

function placeholder(state) {
  if (!state) return 'Waiting for the program…';
  if (state.black) return 'Black screen';
  if (state.logo) return 'Logo';
  if (state.clear || !state.slide) return 'Nothing is live';
  return null;
}

function plainLines(slide, mode, cls) {
  const column = buildColumn({ text: slide.text ?? '', lang: slide.lang, translit: slide.translit }, mode);
  return h(
    'div',
    { class: cls },
    column.lines.map((l) => h('p', { class: ['line', l.sub ? 'sub' : null, l.tl ? 'tl' : null], lang: l.lang || null }, l.text || '\u00a0')),
  );
}

function chordSlide(slide, device, song, cls) {
  if (!slide?.lines?.length) return plainLines(slide ?? { text: '' }, 'off', cls);
  const shift = device.transpose - device.capo;
  const shapes = keyName(song?.key, shift);
  const flats = shapes ? /b/.test(shapes) || shapes === 'F' || shapes === 'Dm' : undefined;
  return h('div', { class: cls }, slide.lines.map((line) => renderChordLine(line, shift, slide.lang, flats)));
}

/** The Chords view of a state for a device's choices. */
export function renderChords(state, device) {
  const empty = placeholder(state);
  const song = state?.song ?? null;
  const head = h(
    'div',
    { class: 'view-head' },
    h('span', { class: 'title' }, song?.title ?? state?.title ?? ''),
    h('span', { class: 'key', id: 'team-key' }, capoText(song?.key, device.transpose, device.capo)),
  );
  if (empty) return h('div', { class: 'view chords-view' }, head, h('p', { class: 'empty' }, empty));
  const label = state.slide.label ? h('div', { class: 'slide-label' }, state.slide.label) : null;
  return h(
    'div',
    { class: 'view chords-view' },
    head,
    label,
    chordSlide(state.slide, device, song, 'slide live'),
    state.next ? h('div', { class: 'next-head' }, 'Next', state.next.label ? ` · ${state.next.label}` : '') : null,
    state.next ? chordSlide(state.next, device, song, 'slide next') : null,
  );
}

/** The Lyrics view: the live slide in the device's transliteration mode and the first line of the next. */
export function renderLyrics(state, device) {
  const empty = placeholder(state);
  if (empty) return h('div', { class: 'view lyrics-view' }, h('p', { class: 'empty' }, empty));
  const next = state.next ? buildColumn({ text: state.next.text ?? '', lang: state.next.lang, translit: state.next.translit }, device.translit) : null;
  const firstNext = next?.lines.filter((l) => !l.tl).slice(0, device.translit === 'under' ? 2 : 1) ?? [];
  return h(
    'div',
    { class: 'view lyrics-view' },
    plainLines(state.slide, device.translit, 'slide live'),
    firstNext.length
      ? h('div', { class: 'next-line' }, firstNext.map((l) => h('p', { class: ['line', l.sub ? 'sub' : null], lang: l.lang || null }, l.text)))
      : null,
  );
}
