// Small builders for dialogs and panels. Text always goes in as text, never as markup.
import { h } from '../core/dom.js';

export const COMMON_LANGS = ['ml', 'ta', 'te', 'kn', 'hi', 'bn', 'en'];

export function el(tag, className, text) {
  return h(tag, { class: className || null }, text ?? null);
}

/** A line for validation messages; screen readers announce what is put into it. */
export function errorLine() {
  const line = el('div', 'form-error');
  line.setAttribute('role', 'alert');
  return line;
}

/**
 * A button that runs `onClick`. Its one listener sits on the button itself and goes with it:
 * nothing outside the button refers to it, so there is nothing to take down.
 */
export function button(label, className, onClick, title) {
  const b = el('button', className, label);
  b.type = 'button';
  if (onClick) b.addEventListener('click', onClick);
  if (title) b.title = title;
  return b;
}

export function field(labelText, id, control) {
  const wrap = el('div', 'field');
  const label = el('label', null, labelText);
  if (id) label.htmlFor = id;
  wrap.append(label, control);
  return wrap;
}

export function input(id, value, placeholder = '') {
  const box = el('input', 'input');
  box.type = 'text';
  if (id) box.id = id;
  box.autocomplete = 'off';
  box.spellcheck = false;
  box.setAttribute('autocomplete', 'off');
  box.setAttribute('spellcheck', 'false');
  box.value = value ?? '';
  if (placeholder) box.placeholder = placeholder;
  return box;
}

export function textarea(className, value) {
  const box = el('textarea', className ? `textarea ${className}` : 'textarea');
  box.spellcheck = false;
  box.setAttribute('spellcheck', 'false');
  box.value = value ?? '';
  return box;
}

let names = null;

/** The English name of a language ("Malayalam" for ml); the code when none is known. */
export function languageName(code) {
  const text = String(code ?? '');
  if (!text) return text;
  try {
    names ??= new Intl.DisplayNames(['en'], { type: 'language', fallback: 'code' });
    const name = names.of(text);
    return name || text;
  } catch {
    // Not a valid language tag.
    return text;
  }
}

/**
 * A yes/no question in a dialog. "Cancel" comes first so it holds the focus and Enter never
 * confirms by accident. Resolves true only for the confirm button.
 */
export function confirmDialog({ openModal, title, build, confirmLabel, danger = true }) {
  return new Promise((resolve) => {
    let answer = false;
    openModal({
      title,
      build,
      actions: [
        { label: 'Cancel', onClick: (close) => close() },
        {
          label: confirmLabel,
          danger,
          primary: !danger,
          onClick: (close) => {
            answer = true;
            close();
          },
        },
      ],
      onClose: () => resolve(answer),
    });
  });
}
