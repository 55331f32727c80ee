// Modal dialogs. The dialog keeps the keyboard to itself (Tab cycles inside it, Escape is
// its own registry handler) and hands the focus back to where it was when it closes.
import { on } from '../shortcuts.js';
import { isTabKey } from '../keys.js';

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), textarea:not([disabled]), [tabindex="0"]';

function shown(node) {
  return node.getClientRects().length > 0;
}

function focusables(box) {
  return [...box.querySelectorAll(FOCUSABLE)].filter(shown);
}

export function openModal({ title, build, actions = [], onClose = null, wide = false, canClose = () => true, onEnter = null }) {
  const previous = document.activeElement;
  const backdrop = document.createElement('div');
  backdrop.className = 'modal-backdrop';
  const box = document.createElement('div');
  box.className = wide ? 'modal wide' : 'modal';
  box.setAttribute('role', 'dialog');
  box.setAttribute('aria-modal', 'true');
  box.setAttribute('aria-label', title ?? '');
  box.tabIndex = -1;
  const head = document.createElement('div');
  head.className = 'modal-title';
  head.textContent = title ?? '';
  const body = document.createElement('div');
  body.className = 'modal-body';
  const bar = document.createElement('div');
  bar.className = 'modal-actions';
  box.append(head, body, bar);
  backdrop.append(box);

  let closed = false;
  let offEscape = () => {};
  function close() {
    if (closed) return;
    closed = true;
    offEscape();
    backdrop.remove();
    onClose?.();
    if (previous && previous.isConnected && typeof previous.focus === 'function') previous.focus();
  }

  const buttons = actions.map((action) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'btn';
    if (action.primary) b.classList.add('primary');
    if (action.danger) b.classList.add('danger');
    if (action.left) b.classList.add('left');
    b.textContent = action.label;
    b.addEventListener('click', () => action.onClick?.(close));
    bar.append(b);
    return { b, action };
  });
  const lefts = buttons.filter(({ action }) => action.left);
  if (lefts.length) lefts[lefts.length - 1].b.classList.add('left-end');

  document.body.append(backdrop);
  build?.(body);

  box.addEventListener('keydown', (e) => {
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
  });

  backdrop.addEventListener('mousedown', (e) => {
    if (e.target === backdrop && canClose()) close();
  });

  // Reported handled either way, so Escape never reaches what lies below an open dialog.
  offEscape = on('escape', () => {
    if (canClose()) close();
    return true;
  });

  (focusables(box)[0] ?? box).focus();
  return close;
}
