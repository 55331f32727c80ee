// Text fitting: the largest whole pixel size at which a box's text does not overflow, found
// by bisection seeded with the size that fitted last time (consecutive slides usually fit
// at nearly the same size, so a good guess settles it in two measurements).

// Sub-pixel rounding can report one pixel of overflow for text that fits.
const SLACK = 1;

/**
 * Measures a box at its current font size: whether it overflows, and how much of its height
 * the text fills.
 *
 * A box overflows when its content is taller or wider than the box, or the content of any
 * direct child is taller or wider than that child. Heights come from the block layout
 * (offsetTop/offsetHeight) rather than scrollHeight: with a line spacing below the font's
 * own ascent + descent (1.1 on a clock, 1.0 in a theme) the glyphs stick out of their line
 * boxes, and scrollHeight would report overflow for text that sits well inside its box.
 *
 * `pad` is the box's inner spacing and `gap` the fixed space between flowing children (a
 * column group's gap); the box must be its children's offset parent. `stacked` says the
 * children flow top to bottom (a text layer, a column group), which makes `fill` meaningful:
 * the text's height over the height it may take, not counting gaps.
 */
export function measure(el, { pad = 0, gap = 0, stacked = true } = {}) {
  const limitW = el.clientWidth - pad;
  const limitH = el.clientHeight - pad;
  let over = false;
  let top = Infinity;
  let bottom = -Infinity;
  let count = 0;
  for (const child of el.children) {
    // A shape or picture that fills a group is its backdrop, not its content.
    if (child.classList.contains('layer-backdrop')) continue;
    count += 1;
    const t = child.offsetTop;
    const l = child.offsetLeft;
    const b = t + child.offsetHeight;
    top = Math.min(top, t);
    bottom = Math.max(bottom, b);
    if (t < pad - SLACK || l < pad - SLACK || b > limitH + SLACK || l + child.offsetWidth > limitW + SLACK) over = true;
    else if (child.scrollWidth > child.clientWidth + SLACK) over = true;
    else {
      for (const inner of child.children) {
        if (inner.offsetParent === child && inner.offsetTop + inner.offsetHeight > child.clientHeight + SLACK) over = true;
      }
    }
  }
  let fill = null;
  if (stacked && count > 0) {
    const gaps = gap * (count - 1);
    const room = limitH - pad - gaps;
    const text = bottom - top - gaps;
    if (room > 0 && text > 0) fill = text / room;
  }
  return { over, fill };
}

export function overflows(el, pad = 0) {
  return measure(el, { pad, stacked: false }).over;
}

/**
 * Bisects between `lo` (assumed to fit) and `hi`; `fits(px)` applies a size and measures.
 * `bound()` (optional), asked after a size fitted, gives an upper limit that the
 * measurement just proved. Returns the size to apply: the largest that fits, within 2 px.
 */
export function bisect(fits, lo, hi, guess, bound = null) {
  // After a size fits, the proven bound is tried next (less one pixel of rounding): text
  // that does not wrap differently at that size fits there, and the search is over.
  let probe = null;
  const fitted = (px) => {
    if (!fits(px)) return false;
    if (bound) {
      const limit = bound();
      if (limit < hi) {
        hi = limit;
        probe = hi - 1 > px ? hi - 1 : null;
      }
    }
    return true;
  };
  if (guess != null && lo < guess && guess < hi) {
    if (!fitted(guess)) {
      hi = guess - 1;
    } else {
      lo = guess;
      // Beyond the upper bound there is nothing to gain; the guess stands.
      if (guess + 3 > hi || !fitted(guess + 3)) return guess;
      lo = guess + 3;
    }
  }
  while (hi - lo > 2) {
    const mid = probe != null && probe > lo && probe <= hi ? probe : Math.floor((lo + hi) / 2);
    probe = null;
    if (fitted(mid)) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/**
 * Fits the font size of `target` (a text layer, a group or the widget's content) so that
 * `box` does not overflow. opts: { mode: 'auto'|'fixed', fixedPx, shrink, availH, guess,
 * pad, gap, stacked } → the size applied.
 *
 * Text that flows top to bottom grows at least in proportion to its size (lines get taller,
 * and wrap more, never less), so a size s at which the text fills a share f of its height
 * proves that nothing above s / f can fit. That bound, taken after each size that fits,
 * usually brackets the answer after one or two measurements.
 */
export function fitText(box, target, { mode, fixedPx, shrink = true, availH, guess, pad = 0, gap = 0, stacked = true }) {
  let last = null;
  const apply = (px) => {
    target.style.fontSize = `${px}px`;
  };
  const fits = (px) => {
    apply(px);
    last = { px, ...measure(box, { pad, gap, stacked }) };
    return !last.over;
  };
  // One pixel of rounding headroom keeps the bound safe.
  const bound = () => (last.fill > 0 ? Math.floor(last.px / last.fill) + 1 : Infinity);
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
  const size = bisect(fits, lo, hi, guess, stacked ? bound : null);
  apply(size);
  return size;
}
