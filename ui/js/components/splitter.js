// A bar between two panes that resizes them through a CSS custom property, by pointer or by
// keyboard, and remembers the size in the preferences.
import { createDisposables, listen } from '../core/dom.js';
import { getPref, setPref } from '../core/prefs.js';

/** Makes `handle` resize its panes; returns { dispose }. */
export function initSplitter(handle, { container, variable, min, max, storageKey, measure = null, axis = 'x', invert = false }) {
  const horizontal = axis !== 'y';

  function apply(size) {
    const upper = typeof max === 'function' ? max() : max;
    let v = Math.round(size);
    if (Number.isFinite(upper)) v = Math.min(v, upper);
    // When the window is too small for both, the minimum wins.
    if (Number.isFinite(min)) v = Math.max(v, min);
    container.style.setProperty(variable, `${v}px`);
    return v;
  }

  function current() {
    if (measure) return measure();
    const pane = invert ? handle.nextElementSibling : handle.previousElementSibling;
    if (!pane) return 0;
    const r = pane.getBoundingClientRect();
    return horizontal ? r.width : r.height;
  }

  function store(v) {
    if (storageKey) setPref(storageKey, String(Math.round(v)));
  }

  const saved = Number(storageKey ? getPref(storageKey) : null);
  if (Number.isFinite(saved) && saved !== 0) apply(saved);

  handle.setAttribute('role', 'separator');
  handle.setAttribute('aria-orientation', horizontal ? 'vertical' : 'horizontal');
  handle.tabIndex = 0;

  const bag = createDisposables();
  let drag = null; // { pointer, start, size, undo } while a pointer drags the bar

  // The move and release listeners exist only while a drag is under way.
  function end(e) {
    if (!drag || e.pointerId !== drag.pointer) return;
    handle.releasePointerCapture?.(e.pointerId);
    handle.classList.remove('dragging');
    const { undo } = drag;
    drag = null;
    bag.forget(undo);
    undo();
    store(current());
  }

  function move(e) {
    if (!drag || e.pointerId !== drag.pointer) return;
    let d = (horizontal ? e.clientX : e.clientY) - drag.start;
    if (invert) d = -d;
    apply(drag.size + d);
  }

  bag.add(
    listen(handle, 'pointerdown', (e) => {
      if (e.button !== 0 || drag) return;
      e.preventDefault();
      handle.setPointerCapture?.(e.pointerId);
      handle.classList.add('dragging');
      const offs = [listen(handle, 'pointermove', move), listen(handle, 'pointerup', end), listen(handle, 'pointercancel', end)];
      const undo = bag.add(() => offs.forEach((off) => off()));
      drag = { pointer: e.pointerId, start: horizontal ? e.clientX : e.clientY, size: current(), undo };
    }),
  );

  bag.add(
    listen(handle, 'keydown', (e) => {
      if (e.metaKey || e.ctrlKey || e.altKey) return;
      const shrinkKey = horizontal ? 'ArrowLeft' : 'ArrowUp';
      const growKey = horizontal ? 'ArrowRight' : 'ArrowDown';
      if (e.key !== shrinkKey && e.key !== growKey) return;
      e.preventDefault();
      const step = e.shiftKey ? 48 : 16;
      let sign = e.key === growKey ? 1 : -1;
      if (invert) sign = -sign;
      store(apply(current() + sign * step));
    }),
  );

  return {
    /** Removes the bar's listeners (a drag under way ends where it is); the bar stays. */
    dispose() {
      if (drag) handle.classList.remove('dragging');
      drag = null;
      bag.dispose();
    },
  };
}
