// A dialog that chooses one library file of a kind (the picture of an image item, the video
// of a video item …), with its own Import and the files dropped while it is open.
import { h, listen } from '../core/dom.js';
import { openModal } from '../components/modal.js';
import { createListbox } from '../components/listbox.js';
import { errorLine } from '../components/form.js';
import { pushDropHandler } from '../core/file-drop.js';
import { chooseAndImport, importIntoLibrary, renderMediaRow } from './media-row.js';

export const KIND_TEXT = {
  image: { word: 'image', plural: 'Images', article: 'an image' },
  video: { word: 'video', plural: 'Videos', article: 'a video' },
  audio: { word: 'audio file', plural: 'Audio', article: 'an audio file' },
};

export function openMediaPicker({ store, kind, title, confirmLabel = 'Choose', selectedId = null, extra = null, onPick }) {
  const text = KIND_TEXT[kind] ?? KIND_TEXT.image;
  let list = null;
  let empty = null;
  let status = null;
  let error = null;

  const filesOfKind = () => (store.get().mediaList ?? []).filter((m) => m.kind === kind);

  function fill(selectId) {
    const items = filesOfKind();
    list.setItems(items);
    empty.hidden = items.length > 0;
    list.el.hidden = items.length === 0;
    if (!items.length) return;
    const i = items.findIndex((m) => m.id === selectId);
    list.select(i >= 0 ? i : 0, { notify: false });
  }

  async function imported(promise) {
    const files = await promise;
    if (!files.length) return;
    error.textContent = '';
    fill(files[files.length - 1].id);
  }

  const onStatus = (t) => {
    status.textContent = t;
  };

  async function confirm(close) {
    error.textContent = '';
    const chosen = list.selectedItem;
    if (!chosen) {
      error.textContent = `Choose ${text.article}, or import one.`;
      return;
    }
    try {
      await onPick(chosen);
      close();
    } catch (e) {
      error.textContent = String(e?.message ?? e);
    }
  }

  let closeDialog = null;
  closeDialog = openModal({
    title,
    build(body, bag) {
      const importButton = h('button', { type: 'button', class: 'btn small' }, 'Import');
      status = h('span', { class: 'media-status dim', role: 'status' });
      list = bag.add(
        createListbox({
          label: text.plural,
          rowHeight: 52,
          renderRow: (row, m) => renderMediaRow(row, m),
          getLabel: (m) => m.name,
          onActivate: () => confirm(closeDialog),
        }),
      );
      list.el.classList.add('media-picker-list');
      empty = h('p', { class: 'media-empty dim' }, `The library has no ${text.word}s yet. Use Import, or drop files here.`);
      error = errorLine();
      body.append(h('div', { class: 'media-picker-head' }, importButton, status), list.el, empty);
      if (extra) extra(body, bag);
      body.append(error);
      bag.add(
        listen(importButton, 'click', () => {
          imported(chooseAndImport({ store, kinds: [kind], onStatus })).catch((e) => onStatus(String(e)));
        }),
      );
      bag.add(
        pushDropHandler((paths) => {
          imported(importIntoLibrary({ store, paths, kinds: [kind], onStatus })).catch((e) => onStatus(String(e)));
          return true;
        }),
      );
      fill(selectedId);
    },
    actions: [
      { label: 'Cancel', onClick: (close) => close() },
      { label: confirmLabel, primary: true, onClick: (close) => confirm(close) },
    ],
  });
  // The choice is the dialog's work: the arrows and Enter go to the files at once. With
  // none yet, Import (the first control) keeps the focus.
  if (!list.el.hidden) list.focus();
  return closeDialog;
}
