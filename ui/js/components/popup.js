// Popups next to an anchor (dropdowns, menus): placed below when they fit, above when there
// is more room there, and never outside the window (a list inside shrinks instead); a press
// outside or Escape dismisses them.
import { createDisposables, h, listen } from '../core/dom.js';
import { on } from '../core/shortcuts.js';

const MARGIN = 8;

export function placePopup(popup, anchor, list = null) {
  popup.style.left = '0px';
  popup.style.top = '0px';
  if (list) list.style.maxHeight = '';
  const natural = popup.offsetHeight;
  const a = anchor.getBoundingClientRect();
  const roomBelow = window.innerHeight - a.bottom - MARGIN;
  const roomAbove = a.top - MARGIN;
  const above = natural > roomBelow && roomAbove > roomBelow;
  const room = Math.max(80, above ? roomAbove : roomBelow);
  if (natural > room && list) {
    const frame = natural - list.offsetHeight;
    list.style.maxHeight = `${Math.max(60, room - frame)}px`;
  }
  const height = popup.offsetHeight;
  const top = above ? Math.max(MARGIN, a.top - height - 2) : a.bottom + 2;
  const left = Math.max(MARGIN, Math.min(a.left, window.innerWidth - popup.offsetWidth - MARGIN));
  popup.style.top = `${top}px`;
  popup.style.left = `${left}px`;
}

/**
 * Opens an empty popup (`el`, class `className`) at the end of the page for `anchor`.
 * `onDismiss()` runs on a press outside both, or on Escape (which then goes no further);
 * the owner decides whether that closes it. Returns { el, place(list), dispose() }:
 * place() positions it once its content is in; dispose() removes it and its listeners.
 */
export function openPopup({ anchor, className = 'popup', onDismiss }) {
  const el = h('div', { class: className });
  document.body.append(el);
  const bag = createDisposables();
  // Capture phase: a press that a control inside the page swallows still dismisses.
  bag.add(
    listen(
      document,
      'mousedown',
      (e) => {
        if (!el.contains(e.target) && !anchor.contains(e.target)) onDismiss();
      },
      true,
    ),
  );
  bag.add(
    on('escape', () => {
      onDismiss();
      return true;
    }),
  );
  return {
    el,
    place: (list = null) => placePopup(el, anchor, list),
    dispose() {
      bag.dispose();
      el.remove();
    },
  };
}
