// The song editor's cards as plain data: one card per stanza with its kind, name, hotkey,
// lyrics and hand-written transliteration; reading cards from slides and writing them back as
// the stanzas the backend composes into a song body. No DOM here.

// value, menu label, stored label (null: the card's own name, or no label at all)
export const STANZA_KINDS = [
  { value: 'verse', label: 'Verse', stored: 'Verse', key: null },
  { value: 'chorus', label: 'Chorus', stored: 'Chorus', key: 'c' },
  { value: 'prechorus', label: 'Pre-chorus', stored: 'Pre-Chorus', key: 'p' },
  { value: 'bridge', label: 'Bridge', stored: 'Bridge', key: 'b' },
  { value: 'tag', label: 'Tag', stored: 'Tag', key: 't' },
  { value: 'intro', label: 'Intro', stored: 'Intro', key: 'i' },
  { value: 'outro', label: 'Outro', stored: 'Outro', key: 'o' },
  { value: 'ending', label: 'Ending', stored: 'Ending', key: 'e' },
  { value: 'custom', label: 'Custom', stored: null, key: null },
  { value: 'none', label: 'No label', stored: null, key: null },
];

const BY_VALUE = new Map(STANZA_KINDS.map((k) => [k.value, k]));

// The colour a card's edge takes: the tag colour of the label the card will store.
const TAG_OF_KIND = {
  verse: 'verse',
  chorus: 'chorus',
  prechorus: 'prechorus',
  bridge: 'bridge',
  tag: 'tag',
  intro: 'ends',
  outro: 'ends',
  ending: 'ends',
  custom: 'custom',
  none: 'custom',
};

export function tagOfKind(kind) {
  return TAG_OF_KIND[kind] ?? 'custom';
}

/** A stored label back into a card kind (and a name, for custom labels). */
export function kindOfLabel(label) {
  if (label == null) return { kind: 'none', name: '' };
  const lower = String(label).toLowerCase();
  if (/^verse( [0-9]+)?$/.test(lower)) return { kind: 'verse', name: '' };
  if (lower === 'pre-chorus' || lower === 'prechorus') return { kind: 'prechorus', name: '' };
  if (['chorus', 'bridge', 'tag', 'intro', 'outro', 'ending'].includes(lower)) return { kind: lower, name: '' };
  return { kind: 'custom', name: String(label) };
}

export function storedLabel(card) {
  if (card.kind === 'custom') return card.name.trim() || null;
  return BY_VALUE.get(card.kind)?.stored ?? null;
}

/** Verse numbers count verse cards from 1, in card order; other cards get null. */
export function verseNumbers(cards) {
  let n = 0;
  return cards.map((c) => (c.kind === 'verse' ? ++n : null));
}

/** The hotkey the backend derives when the card names none (shown as a placeholder). */
export function defaultHotkey(card, verseNumber) {
  if (card.kind === 'verse') return verseNumber != null && verseNumber <= 9 ? String(verseNumber) : '';
  return BY_VALUE.get(card.kind)?.key ?? '';
}

export function emptyCard(kind = 'verse') {
  return { kind, name: '', key: '', lyrics: '', translit: '' };
}

/** A slide from the backend (get_song or preview_slides) as a card. */
export function cardFromSlide(slide, { missingLabel = 'none' } = {}) {
  const { kind, name } = slide.label == null ? { kind: missingLabel, name: '' } : kindOfLabel(slide.label);
  return {
    kind,
    name,
    key: slide.custom_key ?? '',
    lyrics: slide.raw ?? '',
    translit: slide.translit ?? '',
  };
}

export function cardsFromSlides(slides, options) {
  const cards = (slides ?? []).map((s) => cardFromSlide(s, options));
  return cards.length ? cards : [emptyCard()];
}

/** What the backend composes into a body: one stanza per card. */
export function stanzasFromCards(cards) {
  return cards.map((c) => ({
    label: storedLabel(c),
    key: c.key.trim() || null,
    lyrics: c.lyrics,
    translit: c.translit.trim() ? c.translit : null,
  }));
}

export function hasLyrics(cards) {
  return cards.some((c) => c.lyrics.trim() !== '');
}

/** Pasted text that holds a blank line is a whole song to split into slides. */
export function isSongPaste(text) {
  return /\n[ \t]*\n/.test(String(text ?? '').replace(/\r\n?/g, '\n'));
}

export function normaliseNewlines(text) {
  return String(text ?? '').replace(/\r\n?/g, '\n');
}

/**
 * Puts the cards of a split paste in place: the first fills the card pasted into when its
 * lyrics are blank, the others follow it in order.
 */
export function insertSplit(cards, index, parts) {
  const next = [...cards];
  let at = index;
  let rest = parts;
  if (next[index] && next[index].lyrics.trim() === '' && parts.length) {
    next[index] = parts[0];
    rest = parts.slice(1);
  }
  next.splice(at + 1, 0, ...rest);
  return next;
}

export function splitNote(count) {
  return `Split into ${count} slides. Check the types and move them around if needed.`;
}

/**
 * The unsaved-changes question: closing with changes asks once; a second attempt with no
 * edit in between closes. Any edit re-arms the question.
 */
export function createUnsavedGuard() {
  let changed = false;
  let armed = false;
  return {
    edit() {
      changed = true;
      armed = false;
    },
    get changed() {
      return changed;
    },
    /** 'close' when closing may go ahead, 'ask' when the operator must confirm first. */
    attempt() {
      if (!changed || armed) return 'close';
      armed = true;
      return 'ask';
    },
  };
}

// Lines the chord picker offers: roots and chord types (suffix, menu label).
export const CHORD_ROOTS = ['C', 'C#', 'Db', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'Ab', 'A', 'Bb', 'B'];
export const CHORD_TYPES = [
  ['', 'Major'],
  ['m', 'Minor'],
  ['7', '7'],
  ['m7', 'Minor 7'],
  ['maj7', 'Major 7'],
  ['sus4', 'Sus 4'],
  ['sus2', 'Sus 2'],
  ['6', '6'],
  ['add9', 'Add 9'],
  ['dim', 'Diminished'],
  ['aug', 'Augmented'],
];
