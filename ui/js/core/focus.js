// Where the keyboard is. Shortcuts, the console and the desktop feel all ask the same two
// questions, so they get the same answer: a plain key typed into a text field is text, and an
// open dialog owns the keyboard.

// Inputs of these types take no typed text, so keys there may still be shortcuts.
const NOT_TEXT = new Set(['button', 'checkbox', 'radio', 'range', 'color', 'file', 'submit', 'reset', 'image']);

/** True when `el` takes typed text: a text area, an editable element or a text-like input. */
export function isTextField(el) {
  if (!(el instanceof Element)) return false;
  if (el.tagName === 'TEXTAREA' || el.isContentEditable) return true;
  if (el.tagName !== 'INPUT') return false;
  return !NOT_TEXT.has((el.getAttribute('type') || 'text').toLowerCase());
}

/** True while a modal dialog is open on the page. */
export function dialogOpen(doc = document) {
  return doc.querySelector('.modal-backdrop') !== null;
}
