// The dialog that chooses a background: the inherited one (for items and events), a colour,
// or a library picture or video with its fit and darkening, with a preview of the choice.
import { h, listen } from '../core/dom.js';
import { invoke } from '../core/api.js';
import { openModal } from '../components/modal.js';
import { createTabs } from '../components/tabs.js';
import { createListbox } from '../components/listbox.js';
import { createSelect } from '../components/select.js';
import { BG_PRESETS, colorControl } from '../components/color-control.js';
import { errorLine } from '../components/form.js';
import { loadMedia, thumbUrl } from '../media/media.js';
import { pushDropHandler } from '../core/file-drop.js';
import { chooseAndImport, importIntoLibrary, renderMediaRow } from '../media/media-row.js';
import { toPayload } from './background.js';
import { FALLBACK_THEME } from '../stage/index.js';

// Audio can never be a background.
const KINDS = ['image', 'video'];
export const FITS = [
  { value: 'cover', label: 'Fill the screen (crop)' },
  { value: 'contain', label: 'Fit inside (no crop)' },
  { value: 'stretch', label: 'Stretch' },
];
export const DIMS = [0, 20, 40, 60, 80];
const INHERIT_HINT = 'Uses the background of the item above, then the event\u2019s own background, then the default.';

function defaultTextColour(store) {
  const { themes = {}, themeList = [], display } = store.get();
  const row = (display?.themeId != null ? themes[display.themeId] : null) ?? themeList[0];
  return row?.theme?.color ?? FALLBACK_THEME.color;
}

export function openBackgroundPicker({ store, title, current = null, inheritLabel = null, onPick }) {
  const cur = current ?? {};
  let mode = cur.mode === 'inherit' ? (inheritLabel ? 'inherit' : 'color') : cur.mode === 'media' ? 'media' : 'color';
  let colour = cur.color || '#000000';
  let fit = FITS.some((f) => f.value === cur.fit) ? cur.fit : 'cover';
  let dim = DIMS.includes(Number(cur.dim)) ? Number(cur.dim) : 0;
  const text = cur.text ?? null;

  let tabs;
  let panes;
  let list;
  let empty;
  let status;
  let error;
  let preview;

  const pictures = () => (store.get().mediaList ?? []).filter((m) => KINDS.includes(m.kind));

  function fillList(selectId) {
    const items = pictures();
    list.setItems(items);
    empty.hidden = items.length > 0;
    list.el.hidden = items.length === 0;
    const i = items.findIndex((m) => m.id === selectId);
    if (i >= 0) list.select(i, { notify: false });
    drawPreview();
  }

  function drawPreview() {
    const sample = h('span', { class: 'bg-preview-text', style: { color: text ?? defaultTextColour(store) } }, 'Sample text');
    preview.style.background = '';
    preview.classList.toggle('inherit', mode === 'inherit');
    if (mode === 'inherit') {
      preview.replaceChildren(h('span', { class: 'bg-preview-inherit' }, inheritLabel));
      return;
    }
    if (mode === 'color') {
      preview.style.background = colour;
      preview.replaceChildren(sample);
      return;
    }
    preview.style.background = '#000000';
    const chosen = list?.selectedItem;
    const url = chosen ? thumbUrl(chosen) : '';
    const layers = [];
    if (url) {
      layers.push(h('img', { class: 'bg-preview-picture', src: url, alt: '', style: { objectFit: fit === 'contain' ? 'contain' : 'cover' } }));
    }
    if (dim > 0) layers.push(h('div', { class: 'bg-preview-dim', style: { opacity: String(dim / 100) } }));
    preview.replaceChildren(...layers, sample);
  }

  function showMode(next) {
    mode = next;
    for (const [id, pane] of Object.entries(panes)) pane.hidden = id !== mode;
    if (tabs.value !== mode) tabs.select(mode, { notify: false });
    error.textContent = '';
    drawPreview();
  }

  function afterImport(files) {
    if (!files.length) return;
    error.textContent = '';
    fillList(files[files.length - 1].id);
  }

  async function apply(close) {
    error.textContent = '';
    let setting;
    if (mode === 'inherit') setting = { mode: 'inherit' };
    else if (mode === 'color') setting = { mode: 'color', color: colour, text };
    else {
      const chosen = list.selectedItem;
      if (!chosen) {
        error.textContent = 'Choose an image or video, or import one.';
        return;
      }
      setting = { mode: 'media', media_id: chosen.id, dim, fit, text };
    }
    try {
      await onPick(toPayload(setting));
    } catch (e) {
      error.textContent = String(e?.message ?? e);
      return;
    }
    if (setting.mode === 'media') {
      // Recently used files come first in every list.
      await invoke('touch_media', { id: setting.media_id }).catch(() => {});
      loadMedia(store).catch(() => {});
    }
    close();
  }

  // Set once openModal returns; a double click in the list uses it later.
  let closeDialog = null;
  closeDialog = openModal({
    title,
    wide: true,
    build(body, bag) {
      const tabList = [];
      if (inheritLabel) tabList.push({ id: 'inherit', label: inheritLabel });
      tabList.push({ id: 'color', label: 'Colour' }, { id: 'media', label: 'Image / video' });
      tabs = bag.add(createTabs({ label: 'Background kind', tabs: tabList, value: mode, onChange: (id) => showMode(id) }));
      tabs.el.classList.add('bg-picker-tabs');

      const control = bag.add(colorControl(BG_PRESETS, 'Background colour', () => colour, (hex) => {
        colour = hex;
        drawPreview();
      }));

      const importButton = h('button', { type: 'button', class: 'btn small' }, 'Import');
      status = h('span', { class: 'media-status dim', role: 'status' });
      const onStatus = (t) => {
        status.textContent = t;
      };
      list = bag.add(
        createListbox({
          label: 'Images and videos',
          rowHeight: 52,
          renderRow: (row, m) => renderMediaRow(row, m),
          getLabel: (m) => m.name,
          onSelect: () => {
            error.textContent = '';
            drawPreview();
          },
          onActivate: () => apply(closeDialog),
        }),
      );
      list.el.classList.add('media-picker-list');
      empty = h('p', { class: 'media-empty dim' }, 'The library is empty. Use Import to add an image or video, or drop files here.');
      const fitSelect = bag.add(createSelect({ label: 'Fit', onChange: (v) => {
        fit = v;
        drawPreview();
      } }));
      fitSelect.setOptions(FITS);
      fitSelect.setValue(fit);
      const dimSelect = bag.add(createSelect({ label: 'Darken (keeps text readable)', onChange: (v) => {
        dim = Number(v);
        drawPreview();
      } }));
      dimSelect.setOptions(DIMS.map((d) => ({ value: String(d), label: d === 0 ? 'None' : `${d}%` })));
      dimSelect.setValue(String(dim));
      bag.add(
        listen(importButton, 'click', () => {
          chooseAndImport({ store, kinds: KINDS, onStatus }).then(afterImport, (e) => onStatus(String(e)));
        }),
      );

      panes = {
        color: h('div', { class: 'bg-pane' }, control.el),
        media: h(
          'div',
          { class: 'bg-pane' },
          h('div', { class: 'media-picker-head' }, importButton, status),
          list.el,
          empty,
          h('div', { class: 'field-row' }, h('span', { class: 'display-label' }, 'Fit'), fitSelect.el),
          h('div', { class: 'field-row' }, h('span', { class: 'display-label' }, 'Darken (keeps text readable)'), dimSelect.el),
        ),
      };
      if (inheritLabel) panes.inherit = h('div', { class: 'bg-pane' }, h('p', { class: 'dim' }, INHERIT_HINT));
      preview = h('div', { class: 'bg-preview', 'aria-label': 'Preview', role: 'img' });
      error = errorLine();
      body.append(tabs.el, h('div', { class: 'bg-picker' }, h('div', { class: 'bg-panes' }, ...Object.values(panes)), preview), error);

      bag.add(
        pushDropHandler((paths) => {
          showMode('media');
          importIntoLibrary({ store, paths, kinds: KINDS, onStatus }).then(afterImport, (e) => onStatus(String(e)));
          return true;
        }),
      );
      fillList(cur.mode === 'media' ? cur.media_id : null);
      showMode(mode);
    },
    actions: [
      { label: 'Cancel', onClick: (close) => close() },
      { label: 'Apply', primary: true, onClick: (close) => apply(close) },
    ],
  });
  return closeDialog;
}
