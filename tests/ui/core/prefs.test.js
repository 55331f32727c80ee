import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest';
import { getPref, setPref, removePref, getJson, setJson } from '../../../ui/js/core/prefs.js';

describe('prefs with working storage', () => {
  beforeEach(() => localStorage.clear());

  it('stores values as strings and reads them back', () => {
    expect(setPref('w-list', 340)).toBe(true);
    expect(getPref('w-list')).toBe('340');
    expect(getPref('missing')).toBeNull();
    expect(getPref('missing', 'x')).toBe('x');
    removePref('w-list');
    expect(getPref('w-list', 'gone')).toBe('gone');
  });

  it.each([
    ['a missing key', null, ['fb']],
    ['the text null', 'null', ['fb']],
    ['text that is not JSON', '{broken', ['fb']],
    ['an empty string', '', ['fb']],
    ['valid JSON', '["ml","gu"]', ['ml', 'gu']],
    ['JSON false', 'false', false],
    ['JSON zero', '0', 0],
  ])('getJson of %s', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem('k', stored);
    expect(getJson('k', ['fb'])).toEqual(expected);
  });

  it('setJson writes JSON text', () => {
    expect(setJson('display', { translit: 'both' })).toBe(true);
    expect(localStorage.getItem('display')).toBe('{"translit":"both"}');
  });
});

describe('prefs when storage fails', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('falls back on reads, answers false on writes and never throws', () => {
    const boom = () => {
      throw new DOMException('blocked', 'SecurityError');
    };
    // Storage that refuses every access, as with site data blocked.
    vi.stubGlobal('localStorage', { getItem: boom, setItem: boom, removeItem: boom });
    expect(getPref('a', 'fallback')).toBe('fallback');
    expect(getJson('a', [1])).toEqual([1]);
    expect(setPref('a', '1')).toBe(false);
    expect(setJson('a', { x: 1 })).toBe(false);
    expect(() => removePref('a')).not.toThrow();
  });

  it('copes with a window whose localStorage getter itself throws', () => {
    const desc = Object.getOwnPropertyDescriptor(globalThis, 'localStorage');
    Object.defineProperty(globalThis, 'localStorage', {
      configurable: true,
      get() {
        throw new DOMException('denied', 'SecurityError');
      },
    });
    try {
      expect(getPref('a', 'fb')).toBe('fb');
      expect(setPref('a', 'x')).toBe(false);
      expect(() => removePref('a')).not.toThrow();
    } finally {
      Object.defineProperty(globalThis, 'localStorage', desc);
    }
  });
});
