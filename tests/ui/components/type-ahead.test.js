import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest';
import { createTypeAhead } from '../../../ui/js/components/type-ahead.js';

const NAMES = ['Anna', 'Bill', 'Bob'];

describe('createTypeAhead', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // Each row: the keys pressed (a number is a pause in ms), the selection before, and the
  // index each key press returns. The caller moves the selection to every non-negative hit.
  it.each([
    ['b from Bob wraps to Bill', ['b'], 2, [1]],
    ['b again after a pause moves on to Bob', ['b', 800, 'b'], 2, [1, 2]],
    ['b then i typed quickly selects Bill', ['b', 'i'], 2, [1, 1]],
    ['b then b typed quickly finds nothing the second time', ['b', 'b'], 2, [1, -1]],
    ['a with nothing selected', ['a'], -1, [0]],
    ['no match at all', ['z'], 0, [-1]],
    ['upper case typing matches', ['B', 'O'], -1, [1, 2]],
  ])('%s', (_, keys, start, expected) => {
    const ta = createTypeAhead((s) => s);
    let selected = start;
    const got = [];
    for (const key of keys) {
      if (typeof key === 'number') {
        vi.advanceTimersByTime(key);
        continue;
      }
      const hit = ta.press(key, NAMES, selected);
      got.push(hit);
      if (hit >= 0) selected = hit;
    }
    expect(got).toEqual(expected);
  });

  it('finds a label stored decomposed by the same text typed composed', () => {
    const decomposed = 'Cafe\u0301 songs';
    const ta = createTypeAhead((s) => s);
    for (const ch of 'caf') ta.press(ch, [decomposed], -1);
    expect(ta.press('\u00e9', ['Other', decomposed], -1)).toBe(1);
  });

  it('is active for 700 ms after a press, so a space extends the word', () => {
    const ta = createTypeAhead((s) => s);
    const items = ['Amazing Grace', 'Amazing Love'];
    expect(ta.active).toBe(false);
    ta.press('a', items, -1);
    expect(ta.active).toBe(true);
    for (const ch of 'mazing') ta.press(ch, items, 0);
    ta.press(' ', items, 0);
    expect(ta.press('l', items, 0)).toBe(1);
    vi.advanceTimersByTime(701);
    expect(ta.active).toBe(false);
  });

  it('starts a word only on a letter or digit, in any script; then takes anything', () => {
    const ta = createTypeAhead((s) => s);
    for (const ch of ['a', 'Z', '7', 'മ', 'த']) expect(ta.accepts(ch), ch).toBe(true);
    // "?" opens the shortcut list and "/" or "," may be shortcuts: they are left to the page.
    for (const ch of ['?', '/', ',', ' ', '.']) expect(ta.accepts(ch), ch).toBe(false);
    ta.press('a', ['a.b'], -1);
    expect(ta.accepts('.')).toBe(true);
    vi.advanceTimersByTime(701);
    expect(ta.accepts('.')).toBe(false);
  });

  it('an empty list gives -1', () => {
    expect(createTypeAhead((s) => s).press('a', [], -1)).toBe(-1);
  });
});
