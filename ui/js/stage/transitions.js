// Slide transitions: a short entrance animation of the layers that change with the slide.

export const DEFAULT_TRANSITION_MS = 250;

const TRANSITIONS = {
  fade: [{ opacity: 0 }, { opacity: 1 }],
  slide: [
    { opacity: 0, translate: '0 14px' },
    { opacity: 1, translate: '0 0' },
  ],
  slideleft: [
    { opacity: 0, translate: '48px 0' },
    { opacity: 1, translate: '0 0' },
  ],
  slideright: [
    { opacity: 0, translate: '-48px 0' },
    { opacity: 1, translate: '0 0' },
  ],
  zoom: [
    { opacity: 0, scale: '0.96' },
    { opacity: 1, scale: '1' },
  ],
};

function keyframesFor(name, el) {
  const frames = TRANSITIONS[name];
  if (!frames) return null;
  // End at the element's own opacity, so a faint layer does not flash to full strength.
  const own = el.style.opacity === '' ? 1 : Number(el.style.opacity);
  return frames.map((f, i) => (i === frames.length - 1 ? { ...f, opacity: own } : f));
}

/** Plays transition `name` on `el` for `ms`; an unknown name or no time plays nothing. */
export function play(el, name, ms) {
  if (!(ms > 0) || typeof el.animate !== 'function') return;
  const frames = keyframesFor(name, el);
  if (frames) el.animate(frames, { duration: ms, easing: 'ease-out' });
}
