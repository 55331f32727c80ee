import { describe, it, expect } from 'vitest';
import {
  initialVersion,
  progressText,
  searchHeader,
  stepPlan,
  verseColumns,
  verseLive,
} from '../../../ui/js/bible/bible-live.js';

const versions = [
  { id: 'web', abbr: 'WEB', lang: 'en' },
  { id: 'ml1910', abbr: 'MAL', lang: 'ml' },
  { id: 'kjv', abbr: 'KJV', lang: 'en' },
];
const names = {
  web: { JHN: 'John', REV: 'Revelation' },
  ml1910: { JHN: 'യോഹന്നാൻ' },
  kjv: { JHN: 'John' },
};
const where = { translations: ['web', 'ml1910', 'kjv'], versions, names, book: 'JHN', chapter: 3 };

// Verse 17 is missing from the middle (Malayalam) version.
const verses = [
  { id: 'JHN.3.16', num: 16, texts: ['For God so loved', 'ദൈവം ലോകത്തെ', 'For God so loved the world'] },
  { id: 'JHN.3.17', num: 17, texts: ['For God did not send', '', 'For God sent not'] },
  { id: 'JHN.3.18', num: 18, texts: ['', '', ''] },
];

describe('verseColumns', () => {
  it('gives one column per version with its language and its own book name', () => {
    expect(verseColumns(verses[0], where)).toEqual([
      { text: 'For God so loved', lang: 'en', ref: 'John 3:16' },
      { text: 'ദൈവം ലോകത്തെ', lang: 'ml', ref: 'യോഹന്നാൻ 3:16' },
      { text: 'For God so loved the world', lang: 'en', ref: 'John 3:16' },
    ]);
  });

  it('drops the version that lacks the verse, keeping the others in order', () => {
    expect(verseColumns(verses[1], where).map((c) => [c.lang, c.text])).toEqual([
      ['en', 'For God did not send'],
      ['en', 'For God sent not'],
    ]);
  });

  it('keeps every column when no version has text, and uses the code for a book without a name', () => {
    const cols = verseColumns(verses[2], { ...where, book: 'XYZ' });
    expect(cols.map((c) => c.ref)).toEqual(['XYZ 3:18', 'XYZ 3:18', 'XYZ 3:18']);
  });
});

describe('verseLive', () => {
  it('is a verse record titled by the first column, with the next verse in the primary language', () => {
    // Texts come in the order the versions were asked for: Malayalam first here.
    const rows = [
      { id: 'JHN.3.16', num: 16, texts: ['ദൈവം ലോകത്തെ', 'For God so loved'] },
      { id: 'JHN.3.17', num: 17, texts: ['ദൈവം പുത്രനെ', 'For God did not send'] },
    ];
    const live = verseLive(rows, 0, { ...where, translations: ['ml1910', 'web'] });
    expect(live).toMatchObject({ kind: 'verse', key: 'JHN.3.16', index: 0, title: 'യോഹന്നാൻ 3:16', eventName: '' });
    expect(live.columns.map((c) => c.lang)).toEqual(['ml', 'en']);
    expect(live.next).toEqual({ lines: [{ text: 'ദൈവം പുത്രനെ', lang: 'ml' }] });
  });

  it('has no next line at the end of the chapter and no record outside it', () => {
    expect(verseLive(verses, 2, where).next).toBeNull();
    expect(verseLive(verses, 3, where)).toBeNull();
    expect(verseLive(verses, -1, where)).toBeNull();
  });
});

describe('stepPlan', () => {
  const books = [
    { usfm: 'GEN', chapters: 50 },
    { usfm: 'EXO', chapters: 40 },
    { usfm: 'REV', chapters: 22 },
  ];
  const chapterOf = (book, chapter, n) =>
    Array.from({ length: n }, (_, i) => ({ id: `${book}.${chapter}.${i + 1}`, num: i + 1, texts: ['x'] }));
  const liveAt = (rows, i) => ({ kind: 'verse', key: rows[i].id, index: i });

  const gen1 = chapterOf('GEN', 1, 31);
  const gen50 = chapterOf('GEN', 50, 26);
  const exo3 = chapterOf('EXO', 3, 22);
  const rev22 = chapterOf('REV', 22, 21);
  const song = { kind: 'song', key: 7, index: 0 };

  it.each([
    ['inside a chapter forward', { verses: exo3, live: liveAt(exo3, 4), book: 'EXO', chapter: 3 }, 1, { index: 5 }],
    ['inside a chapter back', { verses: exo3, live: liveAt(exo3, 4), book: 'EXO', chapter: 3 }, -1, { index: 3 }],
    ['first press shows the selection', { verses: exo3, live: song, selected: 7, book: 'EXO', chapter: 3 }, 1, { index: 7 }],
    ['first press without selection', { verses: exo3, live: null, selected: -1, book: 'EXO', chapter: 3 }, -1, { index: 0 }],
    ['chapter end forward', { verses: exo3, live: liveAt(exo3, 21), book: 'EXO', chapter: 3 }, 1, { book: 'EXO', chapter: 4, end: 'first' }],
    ['chapter start back', { verses: exo3, live: liveAt(exo3, 0), book: 'EXO', chapter: 3 }, -1, { book: 'EXO', chapter: 2, end: 'last' }],
    ['book end forward', { verses: gen50, live: liveAt(gen50, 25), book: 'GEN', chapter: 50 }, 1, { book: 'EXO', chapter: 1, end: 'first' }],
    ['book start back', { verses: chapterOf('EXO', 1, 22), live: liveAt(chapterOf('EXO', 1, 22), 0), book: 'EXO', chapter: 1 }, -1, { book: 'GEN', chapter: 50, end: 'last' }],
    ['before Genesis 1:1', { verses: gen1, live: liveAt(gen1, 0), book: 'GEN', chapter: 1 }, -1, null],
    ['after the last verse of the last book', { verses: rev22, live: liveAt(rev22, 20), book: 'REV', chapter: 22 }, 1, null],
  ])('%s', (_, state, delta, expected) => {
    expect(stepPlan({ books, selected: 0, ...state }, delta)).toEqual(expected);
  });

  it('treats a live verse of another chapter at the same index as not live here', () => {
    const other = { kind: 'verse', key: 'GEN.1.5', index: 4 };
    expect(stepPlan({ verses: exo3, live: other, selected: 2, books, book: 'EXO', chapter: 3 }, 1)).toEqual({ index: 2 });
  });
});

describe('searchHeader', () => {
  it.each([
    [1, 'grace', '1 verse with “grace”'],
    [2, 'grace', '2 verses with “grace”'],
    [99, 'love', '99 verses with “love”'],
    [100, 'the', 'First 100 verses with “the”'],
    [0, 'qwxz', 'No verse has all of “qwxz”.'],
  ])('%i hits of %j', (n, query, expected) => {
    expect(searchHeader(n, query)).toBe(expected);
  });
});

describe('progressText', () => {
  it.each([
    [0, 1000, 'Downloading 0%'],
    [499, 1000, 'Downloading 50%'],
    [1000, 1000, 'Downloading 100%'],
    [1500, 1000, 'Downloading 100%'], // a server that sends more than it announced
    [1572864, 0, 'Downloading 1.5 MB'],
    [0, 0, 'Downloading 0.0 MB'],
    [10 * 1048576, 0, 'Downloading 10.0 MB'],
  ])('%i of %i', (done, total, expected) => {
    expect(progressText(done, total)).toBe(expected);
  });
});

describe('initialVersion', () => {
  it.each([
    ['the Malayalam one when installed', versions, 'ml1910'],
    ['else the first', [versions[0], versions[2]], 'web'],
    ['none without versions', [], null],
  ])('%s', (_, list, expected) => {
    expect(initialVersion(list)).toBe(expected);
  });
});
