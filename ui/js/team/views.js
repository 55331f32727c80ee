// The views of a device: Chords (the live slide and the next, chords above syllables, in
// the player's own key; or, with Whole song on, every slide of the live song with the live
// one marked, for rehearsing) and Lyrics (large type, dark, the next line, the player's own
// transliteration mode).
//
//   renderChords(state, device) / renderLyrics(state, device) → the view's element
//   createLiveFollower() → { follow(root, topInset) }: brings the live slide of the whole
//                          song into view when it changes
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

// The whole song in order, each slide under its label; the live one is marked for the eye
// (a bar beside it) and for a screen reader (aria-current).
function wholeSong(state, device, head) {
  const song = state.song;
  return h(
    'div',
    { class: 'view chords-view whole-song' },
    head,
    h(
      'ol',
      { class: 'song-slides', 'aria-label': `All slides of ${song.title || 'the song'}` },
      state.slides.map((slide, i) => {
        const live = i === state.index;
        return h(
          'li',
          { class: ['song-slide', live ? 'current' : null], 'aria-current': live ? 'true' : null, 'data-index': String(i), 'data-song': String(song.id) },
          h('div', { class: 'slide-label' }, slide?.label || `Slide ${i + 1}`, live ? h('span', { class: 'live-tag' }, ' · Live') : null),
          chordSlide(slide, device, song, 'slide'),
        );
      }),
    ),
  );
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
  // Only a song has slides to rehearse; anything else live shows as it always does.
  if (device.wholeSong && song && Array.isArray(state.slides) && state.slides.length > 0 && Number.isInteger(state.index)) {
    return wholeSong(state, device, head);
  }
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

/**
 * Keeps the live slide of the whole song in sight, the way a player reads along: when the
 * live slide changes (the operator moved on, another song went live, Whole song was just
 * turned on) and the new one is not already wholly in view, the page scrolls it up under
 * the bar. Any other redraw (a transpose, the same state again) leaves the page where the
 * player scrolled it, so looking ahead or back is never undone by the program.
 */
export function createLiveFollower() {
  let last = null;
  return {
    follow(root, topInset = 0) {
      const current = root.querySelector('.song-slide.current');
      const key = current ? `${current.dataset.song}:${current.dataset.index}` : null;
      if (key === last) return;
      last = key;
      if (!current) return;
      const r = current.getBoundingClientRect();
      const bottom = window.innerHeight || document.documentElement.clientHeight;
      if (r.top >= topInset && r.bottom <= bottom) return;
      window.scrollTo({ top: Math.max(0, window.scrollY + r.top - topInset - 8), behavior: 'auto' });
    },
    /** Forgets the slide followed last, so the next follow() brings it into view again. */
    reset() {
      last = null;
    },
  };
}
