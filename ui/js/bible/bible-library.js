// The installed Bibles: the store's one version list (`bibleVersions`, replaced whole on
// every change, never changed in place), the version picker, the notice shown when none is
// installed, and the "Bibles" dialog that downloads, updates, imports and removes them.
import { h, listen } from '../core/dom.js';
import { invoke, listen as listenEvent } from '../core/api.js';
import { createSelect } from '../components/select.js';
import { createListbox } from '../components/listbox.js';
import { openModal } from '../components/modal.js';
import { button, confirmDialog, languageName } from '../components/form.js';
import { progressText } from './bible-live.js';
import { createBibleImportForm, pickBibleFile } from './bible-import.js';

/** Asks for the installed versions and puts the answer in the store; resolves to the new list. */
export async function refreshVersions(store) {
  const fresh = await invoke('bible_versions');
  const list = Array.isArray(fresh) ? fresh : [];
  store.set({ bibleVersions: list });
  return list;
}

/** The installed versions as the store holds them (none before the first answer). */
export const installedVersions = (store) => store.get().bibleVersions ?? [];

const versionOptions = (versions) => versions.map((v) => ({ value: v.id, label: v.abbr, short: v.abbr, sub: v.name, lang: v.lang || null }));

/** A multi-select of up to three versions; its choices follow the installed versions. */
export function createVersionSelect({ store, onChange }) {
  const select = createSelect({ label: 'Bible versions (choose up to three)', multi: true, max: 3, onChange });
  select.setOptions(versionOptions(installedVersions(store)));
  const undo = store.subscribe((state, keys) => {
    if (keys.includes('bibleVersions')) select.setOptions(versionOptions(installedVersions(store)));
  });
  return {
    el: select.el,
    get value() {
      return select.value;
    },
    setValue: (ids) => select.setValue(ids),
    dispose() {
      undo();
      select.dispose();
    },
  };
}

/** The notice that covers the Bible panes while no version is installed. */
export function createNoBibleNotice(store) {
  return h(
    'div',
    { class: 'no-bible-notice', role: 'region', 'aria-label': 'No Bible installed' },
    h('h2', null, 'No Bible installed'),
    h('p', null, 'Download a Bible to read and show verses. It works offline afterwards.'),
    // The button's one listener sits on the button and goes with the notice.
    button('Download a Bible', 'btn primary', () => openBibleDownloads(store)),
  );
}

/** The rows of the dialog: installed versions first (flagged for update), then the rest of the catalogue. */
export function downloadRows(installed, remote) {
  const rows = installed.map((v) => {
    const online = remote.find((r) => r.id === v.id);
    return { ...v, installed: true, update: !!online && online.revision > (v.revision ?? 0) };
  });
  for (const r of remote) if (!installed.some((v) => v.id === r.id)) rows.push({ ...r, installed: false, removable: false, update: false });
  return rows;
}

function stateText(row, running) {
  if (running?.id === row.id) return running.text;
  if (!row.installed) return 'Not downloaded';
  if (row.update) return 'Update available';
  return row.removable ? 'Downloaded' : 'Built in';
}

/** Opens the "Bibles" dialog over the store's version list. */
export function openBibleDownloads(store) {
  let remote = [];
  let rows = [];
  let running = null; // { id, text } while a download runs
  let list = null;
  let status = null;
  let downloadButton = null;
  let removeButton = null;
  let importButton = null;
  let importArea = null;
  let importForm = null; // the form for a chosen file, while it is open
  let picking = false; // a file is being chosen or read before the form opens
  let closed = false; // the dialog is gone: an answer that arrives later builds nothing
  let selectedId = null;
  let stopProgress = () => {};

  function render() {
    rows = downloadRows(installedVersions(store), remote);
    list.setItems(rows);
    const at = rows.findIndex((r) => r.id === selectedId);
    if (rows.length) list.select(at >= 0 ? at : 0, { notify: false });
    selectedId = list.selectedItem?.id ?? null;
    buttons();
  }

  function buttons() {
    const row = list.selectedItem;
    downloadButton.hidden = !row || (row.installed && !row.update);
    downloadButton.textContent = row?.installed ? 'Update' : 'Download';
    removeButton.hidden = !row || !row.installed || !row.removable;
    downloadButton.disabled = removeButton.disabled = running !== null;
    importButton.disabled = running !== null || importForm !== null || picking;
  }

  function closeImport() {
    importForm?.dispose();
    importForm = null;
    buttons();
  }

  async function startImport() {
    if (running || importForm || picking) return;
    picking = true;
    buttons();
    let path = null;
    let about = null;
    try {
      path = await pickBibleFile();
      if (!path) return;
      const file = String(path).split(/[\\/]/).filter(Boolean).pop() ?? path;
      status.textContent = `Reading ${file}…`;
      about = await invoke('inspect_bible_file', { path });
      status.textContent = '';
    } catch (error) {
      if (!closed) status.textContent = String(error);
      return;
    } finally {
      picking = false;
      if (!closed) buttons();
    }
    if (!about || closed) return;
    importForm = createBibleImportForm({
      path,
      about,
      onDone: async (id, name) => {
        closeImport();
        selectedId = id;
        await refreshVersions(store);
        render();
        status.textContent = `Imported ${name}.`;
      },
      onCancel: closeImport,
    });
    importArea.replaceChildren(importForm.el);
    importForm.focus();
    buttons();
  }

  async function download(row) {
    if (!row || running || (row.installed && !row.update)) return;
    running = { id: row.id, text: 'Starting' };
    status.textContent = '';
    render();
    try {
      await invoke('download_bible', { id: row.id });
      running = null;
      await refreshVersions(store);
    } catch (error) {
      status.textContent = String(error);
    } finally {
      running = null;
      render();
    }
  }

  async function remove(row) {
    if (!row?.removable || running) return;
    const yes = await confirmDialog({
      openModal,
      title: 'Remove Bible',
      build: (body) =>
        body.append(h('p', null, `Remove ${row.name}? Events that use it will need another version. You can download it again later.`)),
      confirmLabel: 'Remove',
    });
    if (!yes) return;
    try {
      await invoke('remove_bible', { id: row.id });
      await refreshVersions(store);
    } catch (error) {
      status.textContent = String(error);
    }
    render();
  }

  async function loadCatalogue() {
    status.textContent = 'Checking for more Bibles';
    try {
      const answer = await invoke('remote_bibles');
      remote = Array.isArray(answer) ? answer : [];
      status.textContent = '';
    } catch {
      status.textContent = 'Could not reach the online list. Downloaded Bibles still work.';
    }
    render();
  }

  return openModal({
    title: 'Bibles',
    wide: true,
    build(body, disposables) {
      list = createListbox({
        label: 'Bibles',
        renderRow: (row, r) => {
          row.classList.add('bible-row');
          row.append(
            h('strong', { class: 'bible-abbr' }, r.abbr),
            h('span', { class: 'grow', lang: r.lang || null }, `${r.name} (${languageName(r.lang)})`),
            h('span', { class: 'dim bible-state' }, stateText(r, running)),
          );
        },
        onSelect: (r) => {
          selectedId = r.id;
          buttons();
        },
        onActivate: (r) => download(r),
      });
      list.el.classList.add('bible-downloads');
      disposables.add(() => list.dispose());
      downloadButton = h('button', { type: 'button', class: 'btn primary' }, 'Download');
      removeButton = h('button', { type: 'button', class: 'btn' }, 'Remove');
      importButton = h('button', { type: 'button', class: 'btn' }, 'Import from a file…');
      importArea = h('div', { class: 'bible-import-area' });
      status = h('p', { class: 'dialog-note', role: 'status', id: 'bibles-status' });
      disposables.add(listen(downloadButton, 'click', () => download(list.selectedItem)));
      disposables.add(listen(removeButton, 'click', () => remove(list.selectedItem)));
      disposables.add(listen(importButton, 'click', () => startImport()));
      disposables.add(() => {
        closed = true;
        importForm?.dispose();
      });
      stopProgress = listenEvent('bible:progress', (p) => {
        if (!running || p?.id !== running.id) return;
        running.text = progressText(Number(p.done) || 0, Number(p.total) || 0);
        const at = rows.findIndex((r) => r.id === running.id);
        const row = list.el.querySelector(`[data-index="${at}"] .bible-state`);
        if (row) row.textContent = running.text;
      });
      disposables.add(() => stopProgress());
      body.append(list.el, h('p', { class: 'dim' }, 'Downloaded Bibles work offline.'), h('div', { class: 'dialog-row' }, downloadButton, removeButton, importButton), importArea, status);
      render();
      loadCatalogue();
    },
    actions: [{ label: 'Close', primary: true, onClick: (close) => close() }],
  });
}
