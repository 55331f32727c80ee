// Chords on a player's own device: moved by his transpose and capo, and laid out above
// their syllables so that a line reflows to any width without a chord ever sitting over
// another or past the edge.
//
//   transposeChord('F#m7/C#', 2) → 'G#m7/D#'
//   keyName('G', 2) → 'A'
//   capoText(key, transpose, capo) → 'Capo 2 · shapes in G'
//   chordCells(line) → [{ chord, text }] one cell per word, the chord on the word it starts
import { h } from '../core/dom.js';

const SHARPS = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
const FLATS = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B'];
const NOTE = /^([A-G])([#b♯♭]?)/;
// Keys that are written with flats: their chords are too.
const FLAT_KEYS = new Set(['F', 'Bb', 'Eb', 'Ab', 'Db', 'Gb', 'Dm', 'Gm', 'Cm', 'Fm', 'Bbm', 'Ebm']);

function noteIndex(letter, accidental) {
  const base = SHARPS.indexOf(letter);
  const shift = accidental === '#' || accidental === '♯' ? 1 : accidental === 'b' || accidental === '♭' ? -1 : 0;
  return (base + shift + 12) % 12;
}

/** Clamps a device's transpose to −11 … +11 and a capo to 0 … 11. */
export const clampTranspose = (n) => Math.max(-11, Math.min(11, Math.trunc(Number(n) || 0)));
export const clampCapo = (n) => Math.max(0, Math.min(11, Math.trunc(Number(n) || 0)));

function moveNote(text, semitones, flats) {
  const m = NOTE.exec(text);
  if (!m) return text;
  const i = (noteIndex(m[1], m[2]) + semitones + 120) % 12;
  return (flats ? FLATS : SHARPS)[i] + text.slice(m[0].length);
}

/** A chord moved by `semitones`; anything that is not a chord (N.C., a typo) is left as it is. */
export function transposeChord(chord, semitones, { flats } = {}) {
  const s = ((Math.trunc(semitones) % 12) + 12) % 12;
  if (!chord || s === 0 || !NOTE.test(chord)) return chord;
  const useFlats = flats ?? /^[A-G][b♭]/.test(chord);
  const slash = chord.indexOf('/');
  if (slash < 0) return moveNote(chord, s, useFlats);
  return `${moveNote(chord.slice(0, slash), s, useFlats)}/${moveNote(chord.slice(slash + 1), s, useFlats)}`;
}

/** The key `semitones` above `key` ('G', 'Em', 'Bb'), or null without a key. */
export function keyName(key, semitones) {
  if (!key || !NOTE.test(key)) return null;
  const minor = /m$/.test(key) && !/maj$/i.test(key);
  const moved = transposeChord(key, semitones, { flats: false });
  const flat = transposeChord(key, semitones, { flats: true });
  return FLAT_KEYS.has(flat) || FLAT_KEYS.has(flat + (minor && !flat.endsWith('m') ? 'm' : '')) ? flat : moved;
}

/** "Key of A · Capo 2 · shapes in G", as much as is known. */
export function capoText(key, transpose, capo) {
  const sounding = keyName(key, transpose);
  const parts = [];
  if (sounding) parts.push(`Key of ${sounding}`);
  if (capo > 0) parts.push(`Capo ${capo}`, sounding ? `shapes in ${keyName(key, transpose - capo)}` : null);
  else if (transpose !== 0 && !sounding) parts.push(`${transpose > 0 ? '+' : ''}${transpose}`);
  return parts.filter(Boolean).join(' · ');
}

/**
 * A chord line ({ segments: [{ chord, text }] }) as cells that wrap as units: each word is a
 * cell, and a chord belongs to the word it starts on (a chord inside a word splits it into
 * cells that stay together).
 */
export function chordCells(line) {
  const cells = [];
  for (const seg of line?.segments ?? []) {
    const words = String(seg.text ?? '').match(/\S*\s*/g)?.filter((w) => w !== '') ?? [];
    if (words.length === 0) words.push('');
    words.forEach((word, i) => {
      // A chord on a word's middle: the piece before it and this one are one word.
      const joined = i === 0 && cells.length > 0 && !/\s$/.test(cells[cells.length - 1].text) && cells[cells.length - 1].text !== '';
      cells.push({ chord: i === 0 ? (seg.chord ?? null) : null, text: word, joined });
    });
  }
  return cells;
}

/** One chord line drawn for the device, chords moved by `shift` semitones. */
export function renderChordLine(line, shift, lang, flats) {
  const cells = chordCells(line);
  const hasChord = cells.some((c) => c.chord);
  const el = h('div', { class: ['chord-line', hasChord ? null : 'no-chords'] });
  let word = null;
  for (const c of cells) {
    const cell = h(
      'span',
      { class: 'cell' },
      h('span', { class: 'chord' }, c.chord ? transposeChord(c.chord, shift, { flats }) : ''),
      h('span', { class: 'syl', lang: lang || null }, c.text),
    );
    // The pieces of one word wrap together, never apart.
    if (c.joined && word) word.append(cell);
    else {
      word = h('span', { class: 'word' }, cell);
      el.append(word);
    }
  }
  return el;
}
