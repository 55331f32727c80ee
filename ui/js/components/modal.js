// Modal dialogs. The dialog keeps the keyboard to itself (Tab cycles inside it, Escape is
// its own registry handler) and hands the focus back to where it was when it closes.
import { createDisposables, h, listen } from '../core/dom.js';
import { on } from '../core/shortcuts.js';
import { isTabKey } from '../core/keys.js';

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), textarea:not([disabled]), [tabindex="0"]';

function shown(node) {
  return node.getClientRects().length > 0;
}

function focusables(box) {
  return [...box.querySelectorAll(FOCUSABLE)].filter(shown);
}

/**
 * Opens a dialog and returns its `close()`, which is also its dispose: it removes the
 * dialog, every listener it added and whatever `build` registered, calls `onClose` once and
 * hands the focus back. `build(body, disposables)` fills the body; a control it makes that
 * needs taking down (a list, a listener outside the dialog) goes into `disposables`.
 * `status` (an element, e.g. an error line) stands under the body, above the buttons, and
 * does not scroll with the body: a message about the whole dialog is always in view.
 */
export function openModal({ title, build, actions = [], onClose = null, wide = false, canClose = () => true, onEnter = null, status = null }) {
  const previous = document.activeElement;
  const head = h('div', { class: 'modal-title' }, title ?? '');
  const body = h('div', { class: 'modal-body' });
  const bar = h('div', { class: 'modal-actions' });
  const foot = status ? h('div', { class: 'modal-status' }, status) : null;
  const box = h('div', { class: wide ? 'modal wide' : 'modal', role: 'dialog', 'aria-modal': 'true', 'aria-label': title ?? '', tabIndex: -1 }, head, body, foot, bar);
  const backdrop = h('div', { class: 'modal-backdrop' }, box);
  const bag = createDisposables();

  let closed = false;
  function close() {
    if (closed) return;
    closed = true;
    bag.dispose();
    backdrop.remove();
    onClose?.();
    if (previous && previous.isConnected && typeof previous.focus === 'function') previous.focus();
  }

  const buttons = actions.map((action) => {
    const b = h('button', { type: 'button', class: ['btn', action.primary && 'primary', action.danger && 'danger', action.left && 'left'] }, action.label);
    bag.add(listen(b, 'click', () => action.onClick?.(close)));
    bar.append(b);
    return { b, action };
  });
  const lefts = buttons.filter(({ action }) => action.left);
  if (lefts.length) lefts[lefts.length - 1].b.classList.add('left-end');

  document.body.append(backdrop);
  build?.(body, bag);

  bag.add(
    listen(box, 'keydown', (e) => {
      if (e.key === 'Enter' && onEnter && !e.isComposing && e.target instanceof HTMLInputElement) {
        e.preventDefault();
        onEnter();
        return;
      }
      if (!isTabKey(e)) return;
      const list = focusables(box);
      if (list.length === 0) {
        e.preventDefault();
        box.focus();
        return;
      }
      const i = list.indexOf(document.activeElement);
      let next;
      if (e.shiftKey) next = i <= 0 ? list[list.length - 1] : list[i - 1];
      else next = i < 0 || i === list.length - 1 ? list[0] : list[i + 1];
      e.preventDefault();
      next.focus();
    }),
  );

  bag.add(
    listen(backdrop, 'mousedown', (e) => {
      if (e.target === backdrop && canClose()) close();
    }),
  );

  // Reported handled either way, so Escape never reaches what lies below an open dialog.
  bag.add(
    on('escape', () => {
      if (canClose()) close();
      return true;
    }),
  );

  (focusables(box)[0] ?? box).focus();
  return close;
}
