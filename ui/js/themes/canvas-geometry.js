// The arithmetic of the canvas editor: moving, resizing, snapping and nudging rectangles
// given in percent of the screen. No page here, so every rule can be tested with numbers.

export const MIN_SIZE = 1.5; // smallest width or height, percent
export const SNAP_PX = 6; // snap distance in screen pixels of the overlay
export const DRAG_START_PX = 3; // a click is not a drag until the pointer has moved this far
export const NUDGE = 0.25;
export const NUDGE_BIG = 2;
export const HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

const SCREEN_LINES = [0, 5, 50, 95, 100];

export const round2 = (n) => Math.round(n * 100) / 100;
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const rounded = (r) => ({ x: round2(r.x), y: round2(r.y), w: round2(r.w), h: round2(r.h) });

/** The lines an item can snap to: the screen's lines and the edges and centres of the others. */
export function snapLines(items, id) {
  const vertical = [...SCREEN_LINES];
  const horizontal = [...SCREEN_LINES];
  for (const it of items) {
    if (it.id === id) continue;
    vertical.push(it.x, it.x + it.w / 2, it.x + it.w);
    horizontal.push(it.y, it.y + it.h / 2, it.y + it.h);
  }
  return { vertical, horizontal };
}

/**
 * The nearest candidate to any of the points within the threshold (the first found wins
 * ties): { shift, line }, or null when none is close enough.
 */
export function snapPoints(points, candidates, threshold) {
  let best = null;
  for (const c of candidates) {
    for (const p of points) {
      const d = Math.abs(c - p);
      if (d <= threshold && (best === null || d < best.distance)) best = { distance: d, shift: c - p, line: c };
    }
  }
  return best && { shift: best.shift, line: best.line };
}

/**
 * A moved rectangle. `snap` is null (Alt held) or { vertical, horizontal, tx, ty } with the
 * candidate lines and the thresholds in percent. Returns { rect, guides: { x, y } }.
 */
export function moveRect(start, dx, dy, snap = null) {
  let x = clamp(start.x + dx, 0, 100 - start.w);
  let y = clamp(start.y + dy, 0, 100 - start.h);
  const guides = { x: null, y: null };
  if (snap) {
    const sx = snapPoints([x, x + start.w / 2, x + start.w], snap.vertical, snap.tx);
    if (sx) {
      x = clamp(x + sx.shift, 0, 100 - start.w);
      guides.x = sx.line;
    }
    const sy = snapPoints([y, y + start.h / 2, y + start.h], snap.horizontal, snap.ty);
    if (sy) {
      y = clamp(y + sy.shift, 0, 100 - start.h);
      guides.y = sy.line;
    }
  }
  return { rect: rounded({ x, y, w: start.w, h: start.h }), guides };
}

function snapEdge(value, candidates, threshold, lo, hi) {
  const s = snapPoints([value], candidates, threshold);
  return s ? { value: clamp(value + s.shift, lo, hi), line: s.line } : { value, line: null };
}

/**
 * A rectangle resized from a handle (nw, n, ne, e, se, s, sw, w). With `keepAspect` on a
 * corner handle the height follows the new width. Returns { rect, guides }.
 */
export function resizeRect(start, handle, dx, dy, { snap = null, keepAspect = false } = {}) {
  let left = start.x;
  let top = start.y;
  let right = start.x + start.w;
  let bottom = start.y + start.h;
  const guides = { x: null, y: null };
  if (handle.includes('w')) {
    left = clamp(left + dx, 0, right - MIN_SIZE);
    if (snap) ({ value: left, line: guides.x } = snapEdge(left, snap.vertical, snap.tx, 0, right - MIN_SIZE));
  }
  if (handle.includes('e')) {
    right = clamp(right + dx, left + MIN_SIZE, 100);
    if (snap) ({ value: right, line: guides.x } = snapEdge(right, snap.vertical, snap.tx, left + MIN_SIZE, 100));
  }
  if (handle.includes('n')) {
    top = clamp(top + dy, 0, bottom - MIN_SIZE);
    if (snap) ({ value: top, line: guides.y } = snapEdge(top, snap.horizontal, snap.ty, 0, bottom - MIN_SIZE));
  }
  if (handle.includes('s')) {
    bottom = clamp(bottom + dy, top + MIN_SIZE, 100);
    if (snap) ({ value: bottom, line: guides.y } = snapEdge(bottom, snap.horizontal, snap.ty, top + MIN_SIZE, 100));
  }
  if (keepAspect && handle.length === 2 && start.w > 0) {
    const h = (right - left) * (start.h / start.w);
    if (handle.startsWith('n')) top = clamp(bottom - h, 0, bottom - MIN_SIZE);
    else bottom = clamp(top + h, top + MIN_SIZE, 100);
    guides.y = null;
  }
  return { rect: rounded({ x: left, y: top, w: right - left, h: bottom - top }), guides };
}

const ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

/** The rectangle after one arrow key press (Shift for the big step), or null for other keys. */
export function nudgeRect(rect, key, big = false) {
  const dir = ARROWS[key];
  if (!dir) return null;
  const step = big ? NUDGE_BIG : NUDGE;
  return rounded({
    x: clamp(rect.x + dir[0] * step, 0, 100 - rect.w),
    y: clamp(rect.y + dir[1] * step, 0, 100 - rect.h),
    w: rect.w,
    h: rect.h,
  });
}
