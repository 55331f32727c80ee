import { describe, expect, it } from 'vitest';
import { moveRect, nudgeRect, resizeRect, snapLines, snapPoints } from '../../../ui/js/themes/canvas-geometry.js';
import { createUndoHistory } from '../../../ui/js/themes/undo-history.js';

const item = (id, x, y, w, h) => ({ id, x, y, w, h });
const snapFor = (items, id, t = 0.5) => ({ ...snapLines(items, id), tx: t, ty: t });

describe('snapping', () => {
  it('offers the screen lines and the edges and centres of the other items', () => {
    const lines = snapLines([item('a', 0, 0, 10, 10), item('b', 20, 30, 10, 20)], 'a');
    expect(lines.vertical).toEqual([0, 5, 50, 95, 100, 20, 25, 30]);
    expect(lines.horizontal).toEqual([0, 5, 50, 95, 100, 30, 40, 50]);
  });

  it.each([
    ['nearest point wins', [10, 49.8], [50, 11], 1, { shift: 0.2, line: 50 }],
    ['the first candidate wins a tie', [10], [9.5, 10.5], 1, { shift: -0.5, line: 9.5 }],
    ['nothing within the threshold', [10], [12], 1, null],
  ])('%s', (_, points, candidates, threshold, expected) => {
    const got = snapPoints(points, candidates, threshold);
    if (expected === null) expect(got).toBeNull();
    else {
      expect(got.line).toBe(expected.line);
      expect(got.shift).toBeCloseTo(expected.shift, 9);
    }
  });
});

describe('moving', () => {
  const start = item('a', 10, 10, 20, 20);

  it('stops at the right edge at 100 − w', () => {
    expect(moveRect(start, 500, 0).rect).toEqual({ x: 80, y: 10, w: 20, h: 20 });
    expect(moveRect(start, -50, -50).rect).toEqual({ x: 0, y: 0, w: 20, h: 20 });
  });

  it('snaps the centre to 50 with snapping, not with Alt (no snap)', () => {
    // Centre at 20 + 29.7 = 49.7: close to the middle of the screen.
    const snapped = moveRect(start, 29.7, 0, snapFor([start], 'a'));
    expect(snapped.rect.x).toBe(40);
    expect(snapped.guides.x).toBe(50);
    const free = moveRect(start, 29.7, 0, null);
    expect(free.rect.x).toBe(39.7);
    expect(free.guides).toEqual({ x: null, y: null });
  });

  it('snaps to the edge of another item and rounds to two decimals', () => {
    const other = item('b', 62, 0, 10, 10);
    const r = moveRect(start, 31.8667, 0.0049, snapFor([start, other], 'a', 0.3));
    expect(r.rect.x).toBe(42); // right edge meets the other's left edge at 62
    expect(r.rect.y).toBe(10); // top meets the other's bottom
    expect(r.guides).toEqual({ x: 62, y: 10 });
    expect(moveRect(start, 1.23456, 0).rect.x).toBe(11.23);
  });
});

describe('resizing', () => {
  const start = item('a', 20, 20, 40, 20);

  it.each([
    ['se grows right and down', 'se', 10, 5, {}, { x: 20, y: 20, w: 50, h: 25 }],
    ['w never below the smallest width', 'w', 100, 0, {}, { x: 58.5, y: 20, w: 1.5, h: 20 }],
    ['n never above the screen', 'n', 0, -80, {}, { x: 20, y: 0, w: 40, h: 40 }],
    ['e stops at the screen edge', 'e', 90, 0, {}, { x: 20, y: 20, w: 80, h: 20 }],
    ['shift on a corner keeps the aspect (south)', 'se', 20, 0, { keepAspect: true }, { x: 20, y: 20, w: 60, h: 30 }],
    ['shift on a north corner moves the top', 'nw', -20, 0, { keepAspect: true }, { x: 0, y: 10, w: 60, h: 30 }],
  ])('%s', (_, handle, dx, dy, options, expected) => {
    expect(resizeRect(start, handle, dx, dy, options).rect).toEqual(expected);
  });

  it('snaps a moving edge on its own', () => {
    const r = resizeRect(start, 'e', 34.7, 0, { snap: snapFor([start], 'a') });
    expect(r.rect).toEqual({ x: 20, y: 20, w: 75, h: 20 });
    expect(r.guides.x).toBe(95);
  });
});

describe('nudging', () => {
  it.each([
    ['ArrowRight', false, { x: 10.25, y: 10 }],
    ['ArrowUp', true, { x: 10, y: 8 }],
    ['ArrowLeft', true, { x: 8, y: 10 }],
  ])('%s (shift %s)', (key, big, expected) => {
    expect(nudgeRect(item('a', 10, 10, 20, 20), key, big)).toMatchObject(expected);
  });

  it('stays inside the screen and ignores other keys', () => {
    expect(nudgeRect(item('a', 79.9, 0.1, 20, 20), 'ArrowRight', true)).toMatchObject({ x: 80 });
    expect(nudgeRect(item('a', 79.9, 0.1, 20, 20), 'ArrowUp', true)).toMatchObject({ y: 0 });
    expect(nudgeRect(item('a', 1, 1, 2, 2), 'Enter')).toBeNull();
  });
});

describe('undo history', () => {
  it('does not add a snapshot equal to the current one, and redo follows undo', () => {
    const h = createUndoHistory(100);
    h.reset('a');
    expect(h.push('a')).toBe(false);
    h.push('b');
    h.push('c');
    expect([h.undo(), h.undo(), h.undo()]).toEqual(['b', 'a', null]);
    expect(h.canUndo).toBe(false);
    expect([h.redo(), h.redo(), h.redo()]).toEqual(['b', 'c', null]);
  });

  it('drops the redo tail on a new change', () => {
    const h = createUndoHistory(100);
    h.reset('a');
    h.push('b');
    h.push('c');
    h.undo();
    h.undo();
    h.push('d');
    expect(h.canRedo).toBe(false);
    expect(h.undo()).toBe('a');
    expect(h.redo()).toBe('d');
  });

  it('keeps at most the limit, dropping the oldest', () => {
    const h = createUndoHistory(100);
    h.reset('s0');
    for (let i = 1; i <= 150; i += 1) h.push(`s${i}`);
    expect(h.size).toBe(100);
    let oldest = null;
    for (let s = h.undo(); s !== null; s = h.undo()) oldest = s;
    expect(oldest).toBe('s51');
  });
});
