import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

import { invoke } from '../../../ui/js/core/api.js';

// loadSystemFonts keeps its answer for the life of the page: a fresh module per test.
let fonts;
beforeEach(async () => {
  invoke.mockReset();
  vi.resetModules();
  fonts = await import('../../../ui/js/core/fonts.js');
});

describe('SCRIPT_OF', () => {
  it.each([
    ['ml', 'ml'], ['ta', 'ta'], ['te', 'te'], ['kn', 'kn'], ['hi', 'hi'], ['bn', 'bn'], ['gu', 'gu'],
    ['pa', 'pa'], ['or', 'or'], ['si', 'si'], ['en', 'latin'], ['mr', 'hi'], ['ne', 'hi'], ['sa', 'hi'],
    ['as', 'bn'], ['es', 'latin'], ['fr', 'latin'], ['de', 'latin'], ['it', 'latin'], ['pt', 'latin'],
    ['nl', 'latin'], ['sv', 'latin'], ['da', 'latin'], ['fi', 'latin'], ['pl', 'latin'], ['id', 'latin'],
    ['ms', 'latin'], ['tr', 'latin'], ['vi', 'latin'], ['sw', 'latin'],
  ])('%s draws with %s', (lang, script) => {
    expect(fonts.SCRIPT_OF[lang]).toBe(script);
  });

  it.each(['ja', 'zh', 'ar', 'toString', '__proto__'])('does not filter %s', (lang) => {
    expect(Object.hasOwn(fonts.SCRIPT_OF, lang)).toBe(false);
  });
});

describe('sampleText', () => {
  it.each([
    ['ml', 'ദൈവം സ്നേഹം ആകുന്നു'],
    ['ta', 'தேவன் அன்பாகவே இருக்கிறார்'],
    ['te', 'దేవుడు ప్రేమాస్వరూపి'],
    ['kn', 'ದೇವರು ಪ್ರೀತಿಯಾಗಿದ್ದಾನೆ'],
    ['hi', 'परमेश्वर प्रेम है'],
    ['bn', 'ঈশ্বর প্রেম'],
    ['en', 'God is love'],
  ])('shows %s with its sentence', (code, text) => {
    expect(fonts.sampleText(code)).toBe(text);
  });

  it('names other languages in their own language', () => {
    expect(fonts.sampleText('de')).toBe(new Intl.DisplayNames(['de'], { type: 'language' }).of('de'));
    expect(fonts.sampleText('de')).not.toBe('de');
  });

  it.each(['', 'not a code!', 'constructor', 'qqq'])('falls back to the code for %j', (code) => {
    expect(fonts.sampleText(code)).toBe(code);
  });
});

describe('loadSystemFonts', () => {
  it('asks the backend once and shares the answer', async () => {
    const list = [{ name: 'Noto Sans Tamil', scripts: ['ta', 'latin'] }];
    invoke.mockResolvedValue(list);
    const first = fonts.loadSystemFonts();
    const second = fonts.loadSystemFonts();
    expect(second).toBe(first);
    await expect(first).resolves.toBe(list);
    await expect(fonts.loadSystemFonts()).resolves.toBe(list);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('list_system_fonts');
  });

  it.each([
    ['a failed command', () => Promise.reject('scan failed')],
    ['an answer that is not a list', () => Promise.resolve(null)],
  ])('gives an empty list for %s', async (_, answer) => {
    invoke.mockImplementation(answer);
    await expect(fonts.loadSystemFonts()).resolves.toEqual([]);
    await expect(fonts.loadSystemFonts()).resolves.toEqual([]);
    expect(invoke).toHaveBeenCalledTimes(1);
  });
});
