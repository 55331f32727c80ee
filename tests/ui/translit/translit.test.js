import { describe, it, expect } from 'vitest';
import { readFileSync } from 'node:fs';
import { supports, transliterate } from '../../../ui/js/translit/index.js';
import { requireSharedData, sharedDataPath } from '../../shared-data.js';

describe('supports', () => {
  it.each([
    ['ml', true],
    ['ta', true],
    ['hi', false],
    ['en', false],
    ['ml-IN', false],
    ['ML', false],
    ['', false],
    [null, false],
  ])('%s → %s', (code, expected) => expect(supports(code)).toBe(expected));
});

describe('Malayalam', () => {
  it.each([
    ['consonant + vowel sign', 'കി', 'ki'],
    ['conjunct with its inherent vowel', 'ക്ക', 'kka'],
    ['conjunct + vowel sign', 'പറഞ്ഞു', 'paranju'],
    ['a chillu', 'ൻ', 'n'],
    ['chillus in words', 'അവൻ കേൾക്കും', 'avan kelkkum'],
    ['independent vowel + anusvara word', 'അമ്മ', 'amma'],
    ['the longest conjunct wins before its vowel sign', 'ന്ത്യാ', 'nthyaa'],
    ['a consonant + virama inside a word gets no vowel', 'പത്രം', 'pathram'],
    ['conjunct + virama before a Latin letter keeps no vowel', 'ക്ക്രി', 'kkri'],
    ['a virama before a stacked consonant stays silent', 'സ്ത്രീ', 'sthree'],
    ['visarga, as a vowel sign', 'ദുഃഖം', 'duakham'],
  ])('%s: %s → %s', (_, text, expected) => {
    expect(transliterate(text, 'ml')).toBe(expected);
  });

  it.each([
    ['in the middle and at the end of a line', 'അത് നല്ലത്', 'athu nallathu'],
    ['before a boundary character', 'അത്, അത്. അത്!', 'athu, athu. athu!'],
    ['at the end of each of several lines', 'അത്\nഇത്', 'athu\nithu'],
    ['a conjunct with virama at the end of a word', 'എന്ത് ', 'enthu '],
  ])('a word ending in consonant + virama gets the half-u %s', (_, text, expected) => {
    expect(transliterate(text, 'ml')).toBe(expected);
  });

  it.each([
    ['ZWJ (an old-style chillu)', 'അവന\u0D4D\u200D', 'avanu'],
    ['ZWNJ inside a conjunct', 'ക\u0D4D\u200Cഷ', 'ksha'],
    ['zero-width space and BOM', '\uFEFFകി\u200Bകി', 'kiki'],
  ])('removes %s', (_, text, expected) => {
    const out = transliterate(text, 'ml');
    expect(out).toBe(expected);
    expect(out).not.toMatch(/[\u200B-\u200D\uFEFF]/);
  });

  it('the dot reph of the old orthography reads as r', () => {
    expect(transliterate('കൎത്താവു', 'ml')).toBe('kartthaavu');
    expect(transliterate('കൎത്താവു', 'ml')).toBe(transliterate('കർത്താവു', 'ml'));
  });

  it.each([
    ['English words in a Malayalam line', 'യേശു is Lord', 'yeshu is Lord'],
    ['digits and punctuation', 'സങ്കീ. 23:1 (2024)', 'sankee. 23:1 (2024)'],
    ['an entirely Latin line', 'Amazing grace, how sweet!', 'Amazing grace, how sweet!'],
  ])('passes through %s', (_, text, expected) => {
    expect(transliterate(text, 'ml')).toBe(expected);
  });
});

describe('Tamil', () => {
  it.each([
    ['word-final pulli gets no vowel', 'அவன்', 'avan'],
    ['word-final pulli mid-line', 'தமிழ் மொழி', 'thamizh mozhi'],
    ['aytham', 'ஃ', 'h'],
    ['aytham inside a word', 'அஃது', 'ahthu'],
    ['conjunct + vowel sign', 'அப்பா', 'appaa'],
    ['the tr conjunct', 'கற்றது', 'katrathu'],
    ['sha and ssa', 'ஸ்ரீ', 'sree'],
  ])('%s: %s → %s', (_, text, expected) => {
    expect(transliterate(text, 'ta')).toBe(expected);
  });
});

describe('other codes and odd input', () => {
  it.each([
    ['hi', 'नमस्ते'],
    ['en', 'Hello'],
    ['ml-IN', 'കി'],
    [undefined, 'കി'],
  ])('code %s returns the text unchanged', (code, text) => {
    expect(transliterate(text, code)).toBe(text);
  });

  it.each([
    [null, ''],
    [undefined, ''],
    ['', ''],
  ])('a missing text %o is the empty string', (text, expected) => {
    expect(transliterate(text, 'ml')).toBe(expected);
    expect(transliterate(text, 'ta')).toBe(expected);
  });

  it('gives the same answer on repeated runs (patterns are reused, not rebuilt wrongly)', () => {
    const line = 'ദൈവം ലോകത്തെ അത്രമാത്രം സ്നേഹിച്ചു';
    const first = transliterate(line, 'ml');
    expect(transliterate(line, 'ml')).toBe(first);
    expect(first).toBe('daivam lokatthe athramaathram snehicchu');
  });
});

// Real text: every verse of both Bibles must come out without a letter of its script left.
describe.each([
  ['mal1910', 'ml', /[\u0D00-\u0D7F]/u],
  ['tamov1957', 'ta', /[\u0B80-\u0BFF]/u],
])('the %s Bible', (id, code, script) => {
  it('transliterates every verse into Latin only', (ctx) => {
    requireSharedData((why) => ctx.skip(why), 'bibles', id, 'verses.tsv');
    const rows = readFileSync(sharedDataPath('bibles', id, 'verses.tsv'), 'utf8').split('\n').slice(1).filter(Boolean);
    expect(rows.length).toBeGreaterThan(31000);
    const leftovers = [];
    for (const row of rows) {
      const [book, chapter, verse, text] = row.split('\t');
      const out = transliterate(text, code);
      if (script.test(out) || /[\u200B-\u200D]/.test(out)) leftovers.push(`${book} ${chapter}:${verse}`);
    }
    expect(leftovers).toEqual([]);
    // 31,000 verses take a few seconds on a quiet machine and several times that on a busy
    // one; the limit only guards against a hang.
  }, 120_000);
});
