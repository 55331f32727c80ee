// How songs and slides look in the console's lists: a song hit is one line in its own
// script; a slide row has a coloured stanza tag (or its verse number or position), the hotkey
// hint, and the lyrics with chords and Latin lines as the console's switches ask; a passage in
// several versions shows them all.
import { h } from '../core/dom.js';
import { renderLines } from '../stage/index.js';
import { buildColumn } from './columns.js';

const EXACT_KINDS = { bridge: 'bridge', tag: 'tag', intro: 'ends', outro: 'ends', ending: 'ends' };

/** The colour family of a stanza label. Split parts ("Chorus (2)") keep it only for kinds matched by prefix. */
export function tagKind(label) {
  const text = String(label ?? '').toLowerCase();
  if (text.startsWith('verse')) return 'verse';
  if (text.startsWith('chorus')) return 'chorus';
  if (text === 'pre-chorus' || text === 'prechorus') return 'prechorus';
  return EXACT_KINDS[text] ?? 'custom';
}

/** A backend slide as a row of the slide list, and the column that goes live with it. */
export function fromSongSlide(slide, lang) {
  return {
    tag: slide.label ? { text: slide.label, kind: tagKind(slide.label) } : null,
    key: slide.key ?? null,
    lang,
    song: slide,
    columns: [{ text: slide.text ?? '', lang, ref: '', translit: slide.translit ?? null }],
  };
}

function linesOf(slide) {
  return (slide?.song ?? slide)?.lines ?? [];
}

/** True when any line of any slide carries a chord (backend slides or list slides). */
export function slidesHaveChords(list) {
  return (list ?? []).some((slide) => linesOf(slide).some((line) => (line.segments ?? []).some((s) => s.chord)));
}

/** One row of the song list: the title, in the song's language so its script font is used. */
export function renderSongHit(row, hit) {
  row.append(h('span', { class: 'grow song-title', lang: hit.lang || null }, hit.title ?? ''));
}

function chordLine(line, lang) {
  const cells = (line.segments ?? []).map((s) =>
    h('span', { class: 'chord-cell' }, h('span', { class: 'chord' }, s.chord ?? ''), h('span', { class: 'chord-text', lang }, s.text ?? '')),
  );
  return h('div', { class: 'chord-line' }, cells);
}

function textLines(lines) {
  const box = h('div', { class: 'slide-lines' });
  renderLines(box, lines, { preview: true });
  return box;
}

/**
 * Fills one slide-list row. `slide` is a list slide (fromSongSlide) or any slide that
 * carries `columns`; `display` gives the transliteration mode.
 */
export function renderSlideRow(row, slide, index, display, showChords) {
  row.classList.add('slide-row');
  const head = h('div', { class: 'slide-head' });
  if (slide.tag) head.append(h('span', { class: `tag tag-${slide.tag.kind}` }, slide.tag.text));
  // A Bible slide is numbered by its verse (John 3:16–18 reads 16, 17, 18), anything else by its place.
  else head.append(h('span', { class: 'slide-num' }, String(slide.verse ?? index + 1)));
  if (slide.key) head.append(h('span', { class: 'key-hint', title: `Press ${slide.key} to show this slide` }, `[${slide.key}]`));

  const mode = display?.translit ?? 'off';
  const first = slide.columns?.[0] ?? { text: '', lang: slide.lang };
  const column = buildColumn(first, mode);
  const lyrics = column.lines.filter((l) => !l.tl);
  const latin = column.lines.filter((l) => l.tl);
  const songLines = slide.song?.lines ?? [];
  const chords = !!showChords && mode !== 'only' && slidesHaveChords([slide]);

  const body = h('div', { class: 'slide-body' });
  const columns = slide.columns ?? [];
  if (!slide.song && columns.length > 1) {
    // A passage in several versions shows each of them, side by side as on the screens.
    const cols = columns.map((c) => h('div', { class: 'slide-col', lang: c.lang || null }, textLines(buildColumn(c, mode).lines)));
    body.append(h('div', { class: 'slide-cols', dataset: { cols: String(cols.length) } }, cols));
  } else if (mode === 'both' && latin.length > 0) {
    // One row per line, so a Latin line stays level with its lyric line even when one wraps.
    const left = chords ? songLines : lyrics;
    const pairs = h('div', { class: 'slide-pairs' });
    for (let i = 0; i < Math.max(left.length, latin.length); i += 1) {
      let lyric = h('div', { class: 'line' });
      if (i < left.length) lyric = chords ? chordLine(left[i], first.lang) : textLines([left[i]]);
      pairs.append(h('div', { class: 'pair-lyric' }, lyric), h('div', { class: 'pair-latin' }, i < latin.length ? textLines([latin[i]]) : ''));
    }
    body.append(pairs);
  } else if (chords && mode === 'under') {
    // Each chord line keeps its own Latin line under it.
    const under = [];
    let at = -1;
    for (const line of column.lines) {
      if (line.sub) under[at] = line;
      else at += 1;
    }
    body.append(h('div', { class: 'slide-lines' }, songLines.flatMap((line, i) => [chordLine(line, first.lang), under[i] ? textLines([under[i]]) : null])));
  } else if (chords) {
    body.append(h('div', { class: 'slide-lines' }, songLines.map((line) => chordLine(line, first.lang))));
    if (latin.length) body.append(textLines(latin));
  } else {
    body.append(textLines(column.lines));
  }
  row.append(h('div', { class: 'slide' }, head, body));
}
