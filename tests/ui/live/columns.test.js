import { describe, it, expect } from 'vitest';
import { buildColumn, canTransliterate, autoTransliterate } from '../../../ui/js/live/columns.js';

const tl = (text, first = false) => ({ text, lang: 'en', tl: true, first });

describe('buildColumn', () => {
  const ml = { text: 'കി\nപറഞ്ഞു', lang: 'ml', ref: 'Ps 1:1', translit: null };

  it('mode off gives the text lines only', () => {
    expect(buildColumn(ml, 'off')).toEqual({
      ref: 'Ps 1:1',
      lines: [
        { text: 'കി', lang: 'ml' },
        { text: 'പറഞ്ഞു', lang: 'ml' },
      ],
    });
  });

  it('mode both adds one Latin line per text line, the first marked', () => {
    expect(buildColumn(ml, 'both').lines).toEqual([
      { text: 'കി', lang: 'ml' },
      { text: 'പറഞ്ഞു', lang: 'ml' },
      tl('ki', true),
      tl('paranju'),
    ]);
  });

  it('mode only replaces the text with its Latin spelling', () => {
    expect(buildColumn(ml, 'only').lines).toEqual([
      { text: 'ki', lang: 'en' },
      { text: 'paranju', lang: 'en' },
    ]);
  });

  it('mode under puts each Latin line right under its own line, and none under a Latin line', () => {
    const sub = (text) => ({ text, lang: 'en', sub: true });
    expect(buildColumn(ml, 'under').lines).toEqual([{ text: 'കി', lang: 'ml' }, sub('ki'), { text: 'പറഞ്ഞു', lang: 'ml' }, sub('paranju')]);
    const mixed = { text: 'കി\nHallelujah, amen', lang: 'ml', ref: '', translit: null };
    expect(buildColumn(mixed, 'under').lines).toEqual([{ text: 'കി', lang: 'ml' }, sub('ki'), { text: 'Hallelujah, amen', lang: 'ml' }]);
    // A hand-written spelling wins here too.
    expect(buildColumn({ ...ml, translit: 'kee\nparanjoo' }, 'under').lines.filter((l) => l.sub).map((l) => l.text)).toEqual(['kee', 'paranjoo']);
    // English has no second line to add.
    expect(buildColumn({ text: 'Amazing grace', lang: 'en', ref: '' }, 'under').lines).toEqual([{ text: 'Amazing grace', lang: 'en' }]);
  });

  it('a Latin line inside a Malayalam slide gets an empty Latin line in both, itself in only', () => {
    const col = { text: 'കി\nHallelujah, amen\nയേശു is Lord', lang: 'ml', ref: '' };
    expect(buildColumn(col, 'both').lines.slice(3)).toEqual([tl('ki', true), tl(''), tl('yeshu is Lord')]);
    expect(buildColumn(col, 'only').lines.map((l) => l.text)).toEqual(['ki', 'Hallelujah, amen', 'yeshu is Lord']);
  });

  it('accented Latin and typographic punctuation count as Latin already', () => {
    const col = { text: 'Ave María — “Señor”', lang: 'ml', ref: '' };
    expect(buildColumn(col, 'both').lines[1]).toEqual(tl('', true));
  });

  it.each(['both', 'only'])('a language without a scheme shows only the text in mode %s', (mode) => {
    const col = { text: 'नमस्ते\nदुनिया', lang: 'hi', ref: '' };
    expect(buildColumn(col, mode).lines).toEqual([
      { text: 'नमस्ते', lang: 'hi' },
      { text: 'दुनिया', lang: 'hi' },
    ]);
  });

  it('a hand-written transliteration wins, also for a language without a scheme', () => {
    const col = { text: 'नमस्ते\nदुनिया', lang: 'hi', ref: '', translit: 'namaste\nduniya' };
    expect(buildColumn(col, 'both').lines.slice(2)).toEqual([tl('namaste', true), tl('duniya')]);
    const mlCol = { ...ml, translit: 'kee\nparanjoo' };
    expect(buildColumn(mlCol, 'only').lines.map((l) => l.text)).toEqual(['kee', 'paranjoo']);
  });

  it('the number of Latin lines follows the hand-written text, not the slide', () => {
    const col = { text: 'കി', lang: 'ml', ref: '', translit: 'one\ntwo\nthree' };
    const both = buildColumn(col, 'both').lines;
    expect(both.filter((l) => l.tl).map((l) => l.text)).toEqual(['one', 'two', 'three']);
    // Lines beyond the slide have no text line to fall back on: the Latin line stands.
    expect(buildColumn(col, 'only').lines).toEqual([
      { text: 'one', lang: 'en' },
      { text: 'two', lang: 'en' },
      { text: 'three', lang: 'en' },
    ]);
    const short = buildColumn({ text: 'കി\nകി', lang: 'ml', ref: '', translit: 'ki' }, 'both').lines;
    expect(short.filter((l) => l.tl)).toEqual([tl('ki', true)]);
  });

  it('a hand-written line equal to the text is not repeated', () => {
    const col = { text: 'Amen\nകി', lang: 'ml', ref: '', translit: 'Amen\nki' };
    expect(buildColumn(col, 'both').lines.slice(2)).toEqual([tl('', true), tl('ki')]);
  });

  it.each([undefined, 'bogus'])('an unknown mode %s behaves as off', (mode) => {
    expect(buildColumn(ml, mode).lines).toEqual(buildColumn(ml, 'off').lines);
  });

  it('a missing text and reference make one empty line and an empty reference', () => {
    expect(buildColumn({ lang: 'en' }, 'both')).toEqual({ ref: '', lines: [{ text: '', lang: 'en' }] });
  });
});

describe('song editor helpers', () => {
  it.each([
    ['ml', true],
    ['ta', true],
    ['te', false],
  ])('canTransliterate(%s) = %s', (lang, ok) => expect(canTransliterate(lang)).toBe(ok));

  it('autoTransliterate runs the engine', () => {
    expect(autoTransliterate('അമ്മ\nഅപ്പൻ', 'ml')).toBe('amma\nappan');
    expect(autoTransliterate('Love', 'kn')).toBe('Love');
  });
});
