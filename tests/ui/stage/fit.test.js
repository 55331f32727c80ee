import { describe, it, expect } from 'vitest';
import { bisect } from '../../../ui/js/stage/fit.js';

// A box in which every size up to `best` fits; records the sizes tried.
function box(best) {
  const tried = [];
  return { tried, fits: (px) => (tried.push(px), px <= best) };
}

describe('bisect', () => {
  it.each([
    // [largest fitting size, lo, hi, guess]
    [100, 16, 496, undefined],
    [17, 16, 496, undefined],
    [495, 16, 496, undefined],
    [100, 16, 496, 100],
    [100, 16, 496, 90],
    [100, 16, 496, 140],
    [30, 16, 496, 400],
    [450, 16, 496, 40],
    [60, 8, 64, 62],
  ])('finds the largest fitting size to within 2 px (best %i, lo %i, hi %i, guess %s)', (best, lo, hi, guess) => {
    const b = box(best);
    const got = bisect(b.fits, lo, hi, guess);
    expect(got).toBeLessThanOrEqual(best);
    expect(got).toBeGreaterThanOrEqual(Math.min(best, hi) - 2);
    expect(b.tried.every((px) => px > lo - 1 && px <= hi)).toBe(true);
  });

  it('a guess that still fits while guess + 3 does not costs two measurements', () => {
    const b = box(101);
    expect(bisect(b.fits, 16, 496, 100)).toBe(100);
    expect(b.tried).toEqual([100, 103]);
  });

  it('a bound proved by a fitting size cuts the search short and never loses the answer', () => {
    // Text whose height is proportional to its size: at size s it fills s / 112 of the box.
    const plain = box(112);
    bisect(plain.fits, 16, 496, undefined);
    let last = 0;
    const bounded = box(112);
    const fits = (px) => ((last = px), bounded.fits(px));
    const got = bisect(fits, 16, 496, undefined, () => Math.floor(last / (last / 112)) + 1);
    expect(got).toBeGreaterThanOrEqual(110);
    expect(got).toBeLessThanOrEqual(112);
    expect(bounded.tried.length).toBeLessThan(plain.tried.length);
  });

  it('a guess outside the bounds is ignored', () => {
    const b = box(40);
    expect(bisect(b.fits, 16, 64, 64)).toBeGreaterThanOrEqual(38);
    expect(b.tried).not.toContain(64);
  });
});
