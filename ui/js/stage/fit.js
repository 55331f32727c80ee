// Text fitting: the largest whole pixel size at which a box's text does not overflow, found
// by bisection seeded with the size that fitted last time (consecutive slides usually fit
// at nearly the same size, so a good guess settles it in two or three measurements).

// Sub-pixel rounding can report one pixel of overflow for text that fits.
const SLACK = 1;

function spillsOver(child, limitW, limitH, pad) {
  const top = child.offsetTop;
  const left = child.offsetLeft;
  return top < pad - SLACK || left < pad - SLACK || top + child.offsetHeight > limitH + SLACK || left + child.offsetWidth > limitW + SLACK;
}

/**
 * A box overflows when its content is taller or wider than the box, or the content of any
 * direct child is taller or wider than that child.
 *
 * Heights are taken from the block layout (offsetTop/offsetHeight) rather than scrollHeight:
 * with a line spacing below the font's own ascent + descent (1.1 on a clock, 1.0 in a
 * theme), the glyphs stick out of their line boxes and scrollHeight would report overflow
 * for text that sits well inside its box. `pad` is the box's inner spacing; the box must be
 * positioned so that it is its children's offset parent.
 */
export function overflows(el, pad = 0) {
  const limitW = el.clientWidth - pad;
  const limitH = el.clientHeight - pad;
  for (const child of el.children) {
    // A shape or picture that fills a group is its backdrop, not its content.
    if (child.classList.contains('layer-backdrop')) continue;
    if (spillsOver(child, limitW, limitH, pad)) return true;
    if (child.scrollWidth > child.clientWidth + SLACK) return true;
    for (const inner of child.children) {
      if (inner.offsetParent === child && inner.offsetTop + inner.offsetHeight > child.clientHeight + SLACK) return true;
    }
  }
  return false;
}

/**
 * Bisects between `lo` (assumed to fit) and `hi`; `fits(px)` applies a size and measures.
 * Returns the size to apply.
 */
export function bisect(fits, lo, hi, guess) {
  if (guess != null && lo < guess && guess < hi) {
    if (!fits(guess)) {
      hi = guess - 1;
    } else {
      lo = guess;
      // Beyond the upper bound there is nothing to gain; the guess stands.
      if (guess + 3 > hi || !fits(guess + 3)) return guess;
      lo = guess + 3;
    }
  }
  while (hi - lo > 2) {
    const mid = Math.floor((lo + hi) / 2);
    if (fits(mid)) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/**
 * Fits the font size of `el` (a text layer, a group or the widget panel's content).
 * `target` is the element whose font size changes, `box` the element measured.
 * opts: { mode: 'auto'|'fixed', fixedPx, shrink, availH, guess, pad } → the size applied.
 */
export function fitText(box, target, { mode, fixedPx, shrink = true, availH, guess, pad = 0 }) {
  const apply = (px) => {
    target.style.fontSize = `${px}px`;
  };
  const fits = (px) => {
    apply(px);
    return !overflows(box, pad);
  };
  let lo;
  let cap = Infinity;
  if (mode === 'fixed') {
    cap = fixedPx;
    if (!shrink || fits(fixedPx)) {
      if (!shrink) apply(fixedPx);
      return fixedPx;
    }
    lo = 8;
  } else {
    lo = 16;
    apply(lo);
  }
  let hi = Math.max(2 * lo, Math.floor(Math.min(availH / 2, cap)));
  // A small fixed size must never grow past itself while shrinking.
  if (hi > cap) hi = Math.max(lo, Math.floor(cap));
  const size = bisect(fits, lo, hi, guess);
  apply(size);
  return size;
}
