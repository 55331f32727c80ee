// "Add chord": a small pop-up that builds a bracketed chord and puts it at the cursor of a
// lyrics box, replacing any selection.
import { createDisposables, h, listen } from '../core/dom.js';
import { createSelect } from '../components/select.js';
import { placePopup } from '../components/popup.js';
import { on } from '../core/shortcuts.js';
import { CHORD_ROOTS, CHORD_TYPES } from './song-cards.js';

/** Replaces the box's selection with text and leaves the caret after it. */
export function insertAtCursor(box, text) {
  const start = box.selectionStart ?? box.value.length;
  const end = box.selectionEnd ?? start;
  box.value = box.value.slice(0, start) + text + box.value.slice(end);
  const caret = start + text.length;
  box.setSelectionRange(caret, caret);
}

export function openChordPicker({ anchor, box, onInsert }) {
  const bag = createDisposables();
  // The selection is read now: focusing the pop-up's controls may move it in some engines.
  const range = [box.selectionStart, box.selectionEnd];
  let root = 'C';
  let type = '';
  const preview = h('span', { class: 'chord-preview', 'aria-live': 'polite' });
  const paint = () => {
    preview.textContent = `[${root}${type}]`;
  };
  const rootSelect = createSelect({ label: 'Chord root', onChange: (v) => ((root = v), paint()) });
  rootSelect.setOptions(CHORD_ROOTS.map((r) => ({ value: r, label: r })));
  rootSelect.setValue(root);
  // The select reads an empty value as "nothing chosen", so each type is named by its index.
  const typeSelect = createSelect({ label: 'Chord type', onChange: (v) => ((type = CHORD_TYPES[Number(v)][0]), paint()) });
  typeSelect.setOptions(CHORD_TYPES.map(([, label], i) => ({ value: String(i), label })));
  typeSelect.setValue('0');
  const cancel = h('button', { type: 'button', class: 'btn small' }, 'Cancel');
  const insert = h('button', { type: 'button', class: 'btn small primary' }, 'Insert');
  const popup = h(
    'div',
    { class: 'chord-popover', role: 'dialog', 'aria-label': 'Insert chord at the cursor' },
    h('div', { class: 'chord-title' }, 'Insert chord at the cursor'),
    h('div', { class: 'chord-fields' }, rootSelect.el, typeSelect.el, preview),
    h('div', { class: 'chord-actions' }, cancel, insert),
  );
  paint();

  function close() {
    bag.dispose();
    popup.remove();
    if (box.isConnected) box.focus();
  }
  function take() {
    box.focus();
    box.setSelectionRange(range[0] ?? box.value.length, range[1] ?? box.value.length);
    insertAtCursor(box, `[${root}${type}]`);
    close();
    onInsert?.();
  }

  // Inside a dialog the pop-up belongs to it, so the dialog's own Tab cycle includes it.
  (anchor.closest('.modal') ?? document.body).append(popup);
  placePopup(popup, anchor);
  bag.add(listen(cancel, 'click', close));
  bag.add(listen(insert, 'click', take));
  bag.add(
    listen(popup, 'keydown', (e) => {
      if (e.key !== 'Enter' || e.isComposing) return;
      if (e.target instanceof Element && e.target.closest('.select-btn')) return;
      if (e.target === cancel) return;
      e.preventDefault();
      take();
    }),
  );
  // A press outside closes it; select pop-ups opened from here are outside the box but
  // belong to it.
  bag.add(
    listen(
      document,
      'mousedown',
      (e) => {
        const t = e.target instanceof Element ? e.target : null;
        if (t && (popup.contains(t) || t.closest('.select-popup'))) return;
        close();
      },
      true,
    ),
  );
  bag.add(
    on('escape', () => {
      close();
      return true;
    }),
  );
  rootSelect.el.focus();
  return close;
}
