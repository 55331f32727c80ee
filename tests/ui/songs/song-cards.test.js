import { describe, it, expect } from 'vitest';
import {
  cardsFromSlides,
  createUnsavedGuard,
  defaultHotkey,
  emptyCard,
  insertSplit,
  isSongPaste,
  kindOfLabel,
  splitNote,
  stanzasFromCards,
  storedLabel,
  verseNumbers,
} from '../../../ui/js/songs/song-cards.js';

describe('kindOfLabel', () => {
  it.each([
    [null, 'none', ''],
    ['Verse', 'verse', ''],
    ['Verse 12', 'verse', ''],
    ['VERSE 2', 'verse', ''],
    ['Verse 1 (2)', 'custom', 'Verse 1 (2)'],
    ['Verses', 'custom', 'Verses'],
    ['Pre-Chorus', 'prechorus', ''],
    ['prechorus', 'prechorus', ''],
    ['Chorus', 'chorus', ''],
    ['Chorus (2)', 'custom', 'Chorus (2)'],
    ['Bridge', 'bridge', ''],
    ['tag', 'tag', ''],
    ['Intro', 'intro', ''],
    ['Outro', 'outro', ''],
    ['Ending', 'ending', ''],
    ['Interlude', 'custom', 'Interlude'],
    ['custom', 'custom', 'custom'],
  ])('%j → %s', (label, kind, name) => expect(kindOfLabel(label)).toEqual({ kind, name }));
});

describe('cards and stanzas', () => {
  const slide = (label, raw, extra = {}) => ({ label, key: null, custom_key: null, raw, text: raw, lines: [], translit: null, ...extra });

  it('Verse 1, Chorus, Verse 2 open as verse, chorus, verse numbered 1 and 2 and store plain labels', () => {
    const cards = cardsFromSlides([slide('Verse 1', 'a'), slide('Chorus', 'b'), slide('Verse 2', 'c')]);
    expect(cards.map((c) => c.kind)).toEqual(['verse', 'chorus', 'verse']);
    expect(verseNumbers(cards)).toEqual([1, null, 2]);
    expect(stanzasFromCards(cards)).toEqual([
      { label: 'Verse', key: null, lyrics: 'a', translit: null },
      { label: 'Chorus', key: null, lyrics: 'b', translit: null },
      { label: 'Verse', key: null, lyrics: 'c', translit: null },
    ]);
  });

  it('keeps custom names, own hotkeys, raw lyrics with chords and hand-written transliteration', () => {
    const cards = cardsFromSlides([
      slide('Interlude', '[G]la la', { custom_key: 'x' }),
      slide(null, 'plain'),
      slide('Chorus', 'സ്തോത്രം', { translit: 'sthothram' }),
    ]);
    expect(cards[0]).toEqual({ kind: 'custom', name: 'Interlude', key: 'x', lyrics: '[G]la la', translit: '' });
    expect(cards[1].kind).toBe('none');
    expect(stanzasFromCards(cards)).toEqual([
      { label: 'Interlude', key: 'x', lyrics: '[G]la la', translit: null },
      { label: null, key: null, lyrics: 'plain', translit: null },
      { label: 'Chorus', key: null, lyrics: 'സ്തോത്രം', translit: 'sthothram' },
    ]);
  });

  it('a song without slides opens as one empty verse card', () => {
    expect(cardsFromSlides([])).toEqual([emptyCard('verse')]);
  });

  it.each([
    [{ ...emptyCard('custom'), name: '  Interlude ' }, 'Interlude'],
    [{ ...emptyCard('custom'), name: '   ' }, null],
    [emptyCard('prechorus'), 'Pre-Chorus'],
    [emptyCard('none'), null],
  ])('stored label of %o is %j', (card, label) => expect(storedLabel(card)).toBe(label));

  it.each([
    ['verse', 3, '3'],
    ['verse', 10, ''],
    ['chorus', null, 'c'],
    ['prechorus', null, 'p'],
    ['ending', null, 'e'],
    ['custom', null, ''],
    ['none', null, ''],
  ])('default hotkey of %s (verse %j) is %j', (kind, n, key) => expect(defaultHotkey(emptyCard(kind), n)).toBe(key));
});

describe('paste-to-split', () => {
  it.each([
    ['two stanzas', 'a\nb\n\nc', true],
    ['CRLF blank line', 'a\r\n\r\nb', true],
    ['a blank line of spaces', 'a\n  \nb', true],
    ['one stanza', 'a\nb\nc', false],
    ['a single line', 'hello', false],
    ['empty', '', false],
  ])('%s → %s', (_, text, split) => expect(isSongPaste(text)).toBe(split));

  const parts = [
    { ...emptyCard('verse'), lyrics: 'one' },
    { ...emptyCard('chorus'), lyrics: 'two' },
  ];

  it('fills a blank card and inserts the rest after it', () => {
    const cards = [{ ...emptyCard(), lyrics: 'before' }, emptyCard(), { ...emptyCard(), lyrics: 'after' }];
    expect(insertSplit(cards, 1, parts).map((c) => c.lyrics)).toEqual(['before', 'one', 'two', 'after']);
  });

  it('keeps a card that has lyrics and inserts every part after it', () => {
    const cards = [{ ...emptyCard(), lyrics: 'kept' }];
    expect(insertSplit(cards, 0, parts).map((c) => c.lyrics)).toEqual(['kept', 'one', 'two']);
    expect(cards.map((c) => c.lyrics)).toEqual(['kept']);
  });

  it('says how many slides it made', () => {
    expect(splitNote(2)).toBe('Split into 2 slides. Check the types and move them around if needed.');
  });
});

describe('the unsaved-changes guard', () => {
  it.each([
    ['nothing changed closes at once', [], ['close']],
    ['a change asks once, then closes', ['edit'], ['ask', 'close']],
    ['an edit after the question asks again', ['edit', 'try', 'edit'], ['ask', 'close']],
  ])('%s', (_, before, answers) => {
    const guard = createUnsavedGuard();
    for (const step of before) {
      if (step === 'edit') guard.edit();
      else expect(guard.attempt()).toBe('ask');
    }
    expect(answers.map(() => guard.attempt())).toEqual(answers);
  });
});
