// The Media tab: the library by kind (with counts) as a list or a grid, a preview of the
// chosen file, and Import, Rename and Delete. The preview exists only while the tab is on
// screen, so a looping video never keeps decoding behind another tab.
import { createDisposables, h, listen } from '../core/dom.js';
import { invoke } from '../core/api.js';
import { getPref, setPref } from '../core/prefs.js';
import { icon } from '../core/icons.js';
import { createTabs } from '../components/tabs.js';
import { createListbox } from '../components/listbox.js';
import { createGrid } from '../components/grid.js';
import { openModal } from '../components/modal.js';
import { confirmDialog, errorLine, field, input } from '../components/form.js';
import { describeMedia, loadMedia, mediaUrl } from './media.js';
import { pushDropHandler } from '../core/file-drop.js';
import { chooseAndImport, importIntoLibrary, renderMediaCell, renderMediaRow } from './media-row.js';
import { createAudioPlayer } from './media-player.js';
import { updateDisplay } from '../live/display-settings.js';

const TABS = [
  { id: 'all', label: 'All' },
  { id: 'image', label: 'Images' },
  { id: 'video', label: 'Videos' },
  { id: 'audio', label: 'Audio' },
];
const EMPTY = {
  all: 'No media yet. Import images, videos or audio, or drop files here.',
  image: 'No images yet. Import some, or drop files here.',
  video: 'No videos yet. Import some, or drop files here.',
  audio: 'No audio yet. Import some, or drop files here.',
};
const KIND_NAMES = { image: 'image', video: 'video', audio: 'audio file' };

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

/** The "It is used by …" part of the delete question ('' when the file is not used). */
export function usageText({ events = 0, items = 0 } = {}, isDefault = false) {
  const uses = [];
  if (events > 0) uses.push(plural(events, 'event', 'events'));
  if (items > 0) uses.push(plural(items, 'run-sheet item', 'run-sheet items'));
  if (isDefault) uses.push('the default background');
  return uses.length ? ` It is used by ${uses.join(' and ')}` : '';
}

function ofTab(list, tab) {
  return tab === 'all' ? list : list.filter((m) => m.kind === tab);
}

export function createMediaView({ store, slot = null }) {
  const bag = createDisposables();
  let tab = TABS.some((t) => t.id === getPref('mediaTab')) ? getPref('mediaTab') : 'all';
  let mode = getPref('mediaView') === 'grid' ? 'grid' : 'list';
  let selectedId = null;
  let shown = false;
  let preview = null; // the preview's disposables while it exists
  let previewKey = null; // what the preview shows, so a redraw of the list keeps it playing

  // ---- the frame ----------------------------------------------------------------------------
  const importButton = h('button', { type: 'button', class: 'btn small', title: 'Import images, videos or audio' }, 'Import');
  const renameButton = h('button', { type: 'button', class: 'btn small', disabled: true }, 'Rename');
  const deleteButton = h('button', { type: 'button', class: 'btn small', disabled: true, title: 'Delete from the library (Delete)' }, 'Delete');
  const listMode = h('button', { type: 'button', class: 'btn small icon-btn', 'aria-label': 'List', title: 'List' }, icon('list', 14));
  const gridMode = h('button', { type: 'button', class: 'btn small icon-btn', 'aria-label': 'Grid', title: 'Grid' }, icon('layout-grid', 14));
  const status = h('div', { class: 'media-status dim', role: 'status' });
  const empty = h('p', { class: 'media-empty dim', hidden: true });
  const tabs = bag.add(createTabs({ label: 'Media kinds', tabs: TABS, value: tab, onChange: (id) => showKind(id) }));

  const list = bag.add(
    createListbox({
      label: 'Media',
      rowHeight: 52,
      renderRow: (row, m) => renderMediaRow(row, m),
      getLabel: (m) => m.name,
      onSelect: (m) => choose(m),
    }),
  );
  const grid = bag.add(
    createGrid({
      label: 'Media',
      renderCell: (cell, m) => renderMediaCell(cell, m),
      getLabel: (m) => m.name,
      onSelect: (m) => choose(m),
    }),
  );
  list.el.classList.add('media-list');
  grid.el.classList.add('media-grid');
  const previewBox = h('div', { class: 'media-preview', 'aria-live': 'polite' });

  const el = h(
    'div',
    { class: 'media-view' },
    h(
      'div',
      { class: 'pane media-library' },
      h('div', { class: 'pane-head' }, importButton, renameButton, deleteButton, h('span', { class: 'spacer' }), h('div', { class: 'view-switch', role: 'group', 'aria-label': 'Show as' }, listMode, gridMode)),
      tabs.el,
      status,
      list.el,
      grid.el,
      empty,
    ),
    h('div', { class: 'pane media-preview-pane' }, h('div', { class: 'pane-head' }, h('h2', { class: 'pane-title' }, 'Preview')), previewBox),
  );
  slot?.append(el);

  const current = () => (mode === 'grid' ? grid : list);
  const items = () => ofTab(store.get().mediaList ?? [], tab);
  const selected = () => (selectedId == null ? null : (store.get().media ?? {})[selectedId] ?? null);

  // ---- drawing ------------------------------------------------------------------------------
  function paintCounts() {
    const all = store.get().mediaList ?? [];
    for (const t of TABS) tabs.setCount(t.id, ofTab(all, t.id).length);
  }

  function fill() {
    const shownItems = items();
    const view = current();
    list.el.hidden = mode !== 'list' || shownItems.length === 0;
    grid.el.hidden = mode !== 'grid' || shownItems.length === 0;
    listMode.setAttribute('aria-pressed', mode === 'list' ? 'true' : 'false');
    gridMode.setAttribute('aria-pressed', mode === 'grid' ? 'true' : 'false');
    empty.hidden = shownItems.length > 0;
    empty.textContent = EMPTY[tab];
    view.setItems(shownItems);
    const i = shownItems.findIndex((m) => m.id === selectedId);
    if (i >= 0) view.select(i, { notify: false });
    else selectedId = null;
    paintCounts();
    paintSelection();
  }

  function paintSelection() {
    const m = selected();
    renameButton.disabled = !m;
    deleteButton.disabled = !m;
    drawPreview();
  }

  function teardownPreview() {
    preview?.dispose();
    preview = null;
    previewKey = null;
    previewBox.replaceChildren();
  }

  // Videos are stopped and unloaded, not just removed, so the decoder goes at once.
  function stopVideo(video) {
    video.pause();
    video.removeAttribute('src');
    video.load();
  }

  function drawPreview() {
    const m = selected();
    const key = shown && m ? `${m.id}|${m.name}|${m.path}|${m.bytes}` : null;
    // Switching between list and grid, or a reload of the library, keeps a playing preview.
    if (key === previewKey && preview) return;
    teardownPreview();
    if (!key) return;
    previewKey = key;
    preview = createDisposables();
    const parts = [h('div', { class: 'media-preview-name' }, m.name)];
    if (m.kind === 'image') {
      parts.push(h('img', { class: 'media-preview-art', src: mediaUrl(m), alt: m.name }));
    } else if (m.kind === 'video') {
      const video = h('video', { class: 'media-preview-art' });
      video.muted = true;
      video.loop = true;
      video.autoplay = true;
      video.playsInline = true;
      video.setAttribute('playsinline', '');
      video.src = mediaUrl(m);
      video.play()?.catch?.(() => {});
      preview.add(() => stopVideo(video));
      parts.push(video);
    } else {
      const player = preview.add(createAudioPlayer(m));
      parts.push(h('div', { class: 'media-preview-audio' }, icon('music', 48)), player.el);
    }
    parts.push(h('div', { class: 'media-preview-meta dim' }, describeMedia(m)));
    previewBox.replaceChildren(...parts);
  }

  // ---- choosing ----------------------------------------------------------------------------------
  function choose(m) {
    if (!m || m.id === selectedId) return;
    selectedId = m.id;
    paintSelection();
  }

  function selectById(id) {
    selectedId = id;
    const i = items().findIndex((m) => m.id === id);
    if (i >= 0) current().select(i, { notify: false });
    paintSelection();
  }

  function showKind(id) {
    tab = id;
    setPref('mediaTab', id);
    tabs.select(id, { notify: false });
    fill();
  }

  function setMode(next) {
    if (next === mode) return;
    mode = next;
    setPref('mediaView', next);
    fill();
  }

  // ---- import --------------------------------------------------------------------------------------
  const onStatus = (text) => {
    status.textContent = text;
  };

  function afterImport(imported) {
    const last = imported[imported.length - 1];
    if (!last) return;
    if (tab !== 'all' && last.kind !== tab) showKind('all');
    selectById(last.id);
  }

  function fail(error) {
    onStatus(String(error?.message ?? error));
  }

  // ---- rename and delete -------------------------------------------------------------------------------
  function rename() {
    const m = selected();
    if (!m) return;
    const box = input('media-rename', m.name);
    const error = errorLine();
    async function save(close) {
      error.textContent = '';
      try {
        await invoke('rename_media', { id: m.id, name: box.value });
        await loadMedia(store);
        selectById(m.id);
        close();
      } catch (e) {
        box.setAttribute('aria-invalid', 'true');
        error.textContent = String(e?.message ?? e);
      }
    }
    let close = null;
    close = openModal({
      title: `Rename ${KIND_NAMES[m.kind] ?? 'file'}`,
      build(body) {
        body.append(field('Name', 'media-rename', box), error);
      },
      onEnter: () => save(close),
      actions: [
        { label: 'Cancel', onClick: (c) => c() },
        { label: 'Rename', primary: true, onClick: (c) => save(c) },
      ],
    });
    box.focus();
    box.select();
  }

  async function remove() {
    const m = selected();
    if (!m) return;
    let usage;
    try {
      usage = await invoke('media_usage', { id: m.id });
    } catch (e) {
      fail(e);
      return;
    }
    const display = store.get().display ?? {};
    const isDefault = display.bgMode === 'media' && display.bgMedia === m.id;
    const used = usageText(usage, isDefault);
    const ok = await confirmDialog({
      openModal,
      title: 'Delete from library',
      confirmLabel: 'Delete',
      build(body) {
        body.append(
          h(
            'p',
            { class: 'media-delete-text' },
            'Delete ',
            h('strong', {}, m.name),
            ' from the library?',
            used,
            used ? '. A background goes back to its default, and a run-sheet item that plays this file shows as missing.' : '',
          ),
        );
      },
    });
    if (!ok) return;
    const before = items();
    const at = before.findIndex((x) => x.id === m.id);
    try {
      await invoke('delete_media', { id: m.id });
    } catch (e) {
      fail(e);
      return;
    }
    if (isDefault) updateDisplay(store, { bgMode: 'color', bgMedia: null });
    const next = before[at + 1] ?? before[at - 1] ?? null;
    selectedId = next?.id ?? null;
    await loadMedia(store).catch(fail);
    if (next) selectById(next.id);
  }

  // ---- wiring ------------------------------------------------------------------------------------------
  bag.add(listen(importButton, 'click', () => {
    chooseAndImport({ store, onStatus }).then(afterImport, fail);
  }));
  bag.add(listen(renameButton, 'click', rename));
  bag.add(listen(deleteButton, 'click', () => remove().catch(fail)));
  bag.add(listen(listMode, 'click', () => setMode('list')));
  bag.add(listen(gridMode, 'click', () => setMode('grid')));
  for (const view of [list, grid]) {
    // Delete removes the chosen file; Backspace does not, as it is too easily pressed by
    // someone who meant to type into a field.
    bag.add(listen(view.el, 'keydown', (e) => {
      if (e.key !== 'Delete' || e.ctrlKey || e.metaKey || e.altKey) return;
      e.preventDefault();
      remove().catch(fail);
    }));
  }
  bag.add(
    pushDropHandler((paths) => {
      if (store.get().tab !== 'media') return false;
      importIntoLibrary({ store, paths, onStatus }).then(afterImport, fail);
      return true;
    }),
  );
  bag.add(
    store.subscribe((state, keys) => {
      if (keys.includes('mediaList')) fill();
      if (keys.includes('tab') && state.tab !== 'media' && shown) {
        shown = false;
        teardownPreview();
      }
    }),
  );
  fill();

  return {
    el,
    focus: () => (current().length ? current().focus() : importButton.focus()),
    /** The tab came on screen: the preview is built again and the list takes the focus. */
    activate() {
      shown = true;
      fill();
      // An empty library has no list to focus; Import is what comes next then.
      if (current().length) current().focus();
      else importButton.focus();
    },
    dispose() {
      teardownPreview();
      bag.dispose();
      el.remove();
    },
  };
}
