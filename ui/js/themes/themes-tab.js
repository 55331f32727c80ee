// The Themes tab: the themes and the open theme's layers on the left, the live preview with
// the canvas editor in the middle, the properties on the right. Edits go into a working
// copy; each change is saved by itself 250 ms after the last one (there is no Save button),
// and a pending save is forced before another theme opens and when the page hides or closes,
// so nothing typed is lost when the program quits mid-edit.
import { openMediaPicker } from '../media/media-picker.js';
import { createDisposables, h, listen, timeout } from '../core/dom.js';
import { invoke, openFileDialog, saveFileDialog } from '../core/api.js';
import { enrichTheme, loadThemes } from '../live/themes.js';
import { outputState } from '../live/live-state.js';
import { updateDisplay } from '../live/display-settings.js';
import { createMonitor } from '../live/monitor.js';
import { createCanvasEditor } from './canvas-editor.js';
import { createUndoHistory } from './undo-history.js';
import { createThemeProps } from './theme-props.js';
import { createLayersList } from './theme-layers.js';
import { SAMPLES, SAMPLE_INFO, sampleColumns } from './theme-samples.js';
import { openModal } from '../components/modal.js';
import { confirmDialog } from '../components/form.js';
import { initSplitter } from '../components/splitter.js';
import {
  GROUP_FULL,
  MAX_LAYERS,
  MAX_MEMBERS,
  SHAPE_NAMES,
  TOO_MANY_LAYERS,
  addLayer as addLayerTo,
  alignLayers,
  countLayers,
  deleteLayers,
  duplicateLayers,
  findLayer,
  groupLayers,
  layerListName,
  moveInList,
  moveLayers,
  moveToGroup as moveLayerToGroup,
  newLayerId,
  startingLayer,
  topLayerId,
  ungroupLayers,
} from './theme-model.js';

export const SAVE_DELAY_MS = 250;
const FILE_FILTER = [{ name: 'Candlewick theme', extensions: ['cwtheme'] }];
const HINT =
  'Click a layer to select it. Drag to move, drag the handles to resize, arrow keys to nudge (Shift for bigger steps). Hold Alt to move without snapping. Layers are listed on the left.';

const ADD_CHOICES = [
  ['group', 'Group'],
  ['lyrics', 'Lyrics / verses'],
  ['translit', 'Transliteration'],
  ['reference', 'Reference'],
  ['title', 'Title'],
  ['next', 'Next slide'],
  ['clock', 'Clock'],
  ['timer', 'Service timer'],
  ['text', 'Text'],
  ['image', 'Image…'],
  ...Object.entries(SHAPE_NAMES).map(([shape, label]) => [`shape:${shape}`, label]),
];

const clone = (v) => structuredClone(v);

export function createThemeView({ store, host }) {
  const bag = createDisposables();

  // ---- editor state ------------------------------------------------------------------------
  let openId = null;
  let name = '';
  let working = null; // the open theme's record being edited
  let selection = []; // selected layer ids; selection[0] is the main one
  let mode = 'layer';
  let sample = SAMPLES[0].id;
  const history = createUndoHistory(100);
  let pendingSave = null; // undo of the scheduled save timer
  let saves = Promise.resolve(); // saves run one after another

  // ---- the frame -------------------------------------------------------------------------
  const btn = (text, title, cls = 'btn small') => h('button', { type: 'button', class: cls, title: title ?? null }, text);
  const useDefault = btn('Use as default', 'Songs, Bible and anything without its own theme use this one');
  const duplicateTheme = btn('Duplicate');
  const deleteTheme = btn('Delete');
  const importBtn = btn('Import…', 'Add a theme from a .cwtheme file');
  const exportBtn = btn('Export…', 'Save this theme and its pictures as a .cwtheme file');
  const themeList = h('div', { class: 'theme-list', role: 'listbox', 'aria-label': 'Themes', tabIndex: 0 });
  const layersHost = h('div', { class: 'layers-host' });
  const sampleSelect = h('select', { class: 'input', 'aria-label': 'Preview content' }, SAMPLES.map((s) => h('option', { value: s.id }, s.label)));
  const addSelect = h(
    'select',
    { class: 'input', 'aria-label': 'Add a layer' },
    h('option', { value: '' }, 'Add layer'),
    ADD_CHOICES.map(([value, label]) =>
      h('option', { value }, label),
    ),
  );
  const undoBtn = btn('Undo', 'Undo (Cmd/Ctrl+Z)');
  const redoBtn = btn('Redo', 'Redo (Cmd/Ctrl+Shift+Z)');
  const status = h('span', { class: 'theme-status', role: 'status', 'aria-live': 'polite' });
  const previewBox = h('div', { class: 'monitor-box theme-preview' });
  const splitter = h('div', { class: 'splitter', 'aria-label': 'Resize the properties' });
  const propsHost = h('div', { class: 'pane-body props-host' });

  host.classList.add('view-themes');
  host.replaceChildren(
    h(
      'div',
      { class: 'pane pane-list theme-pane' },
      h('div', { class: 'pane-head' }, h('h2', { class: 'pane-title' }, 'Themes'), useDefault, duplicateTheme, deleteTheme),
      themeList,
      h('div', { class: 'pane-sub' }, importBtn, exportBtn),
      layersHost,
    ),
    h(
      'div',
      { class: 'pane pane-canvas' },
      h('div', { class: 'pane-head' }, sampleSelect, addSelect, undoBtn, redoBtn, status),
      h('div', { class: 'pane-body canvas-body' }, previewBox, h('p', { class: 'canvas-hint dim' }, HINT)),
    ),
    splitter,
    h('div', { class: 'pane pane-props' }, propsHost),
  );
  bag.add(initSplitter(splitter, { container: document.documentElement, variable: '--w-props', min: 260, max: 620, storageKey: 'w-props', invert: true }));

  const monitor = bag.add(createMonitor(previewBox));
  const frameEl = previewBox.querySelector('.monitor-frame');

  function showStatus(text, error = false) {
    status.textContent = text;
    status.classList.toggle('error', !!error && !!text);
  }

  const media = () => store.get().media ?? {};
  const listName = (layer) => layerListName(layer, media());
  const rows = () => store.get().themeList ?? [];
  const defaultId = () => {
    const { display, themes = {} } = store.get();
    return display?.themeId != null && themes[display.themeId] ? display.themeId : (rows()[0]?.id ?? null);
  };

  // ---- preview and canvas ------------------------------------------------------------------
  function drawPreview() {
    if (!working) return;
    const state = store.get();
    const payload = outputState({ ...state, live: null, black: false });
    payload.columns = sampleColumns(sample, state.display?.translit);
    payload.info = { ...SAMPLE_INFO };
    payload.widget = null;
    payload.theme = enrichTheme(working, store);
    monitor.render(payload);
  }

  const canvasItems = () =>
    (working?.layers ?? []).filter((l) => l.visible !== false && !l.locked).map((l) => ({ id: l.id, label: listName(l), x: l.x, y: l.y, w: l.w, h: l.h }));

  const canvas = bag.add(
    createCanvasEditor({
      box: frameEl,
      getItems: canvasItems,
      onChange: (id, rect) => {
        const at = findLayer(working, id);
        if (!at) return;
        Object.assign(at.layer, rect);
        drawPreview();
        props.sync();
      },
      onCommit: () => commit(),
      onSelect: (id) => select(id == null ? [] : [id]),
      onDelete: () => removeSelected(),
      onDuplicate: () => duplicate(),
      onUndo: () => undo(),
      onRedo: () => redo(),
    }),
  );

  // ---- history and saving ----------------------------------------------------------------------
  const snapshot = () => JSON.stringify({ name, theme: working });

  function paintUndo() {
    undoBtn.disabled = !history.canUndo;
    redoBtn.disabled = !history.canRedo;
  }

  function scheduleSave() {
    pendingSave?.();
    const undoTimer = timeout(() => {
      bag.forget(undoTimer);
      pendingSave = null;
      save();
    }, SAVE_DELAY_MS);
    pendingSave = bag.add(undoTimer);
  }

  function cancelSave() {
    if (!pendingSave) return;
    pendingSave();
    bag.forget(pendingSave);
    pendingSave = null;
  }

  // One save of the working copy as it is now; saves queue behind each other.
  function save() {
    const id = openId;
    const savedName = name;
    const theme = clone(working);
    saves = saves.then(async () => {
      try {
        await invoke('update_theme', { id, name: savedName, theme });
        showStatus('');
        // The stored row becomes what was saved; the screens and previews follow the store.
        const { themes = {}, themeList: list = [] } = store.get();
        if (!themes[id]) return;
        const row = { ...themes[id], name: savedName, theme };
        store.set({ themes: { ...themes, [id]: row }, themeList: list.map((r) => (r.id === id ? row : r)) });
      } catch (error) {
        showStatus(String(error), true);
      }
    });
    return saves;
  }

  /** Runs the pending save at once (if any) and waits for every save to finish. */
  function flush() {
    if (pendingSave) {
      cancelSave();
      save();
    }
    return saves;
  }

  function commit({ rebuild = false } = {}) {
    if (history.push(snapshot())) scheduleSave();
    paintUndo();
    redraw({ rebuild });
  }

  function restore(text) {
    if (text == null) return;
    const snap = JSON.parse(text);
    name = snap.name;
    working = snap.theme;
    const kept = selection.filter((id) => findLayer(working, id));
    selection = kept.length ? kept : [topLayerId(working)].filter(Boolean);
    paintUndo();
    redraw({ rebuild: true });
    drawThemes();
    scheduleSave();
  }
  const undo = () => restore(history.undo());
  const redo = () => restore(history.redo());

  // ---- drawing -----------------------------------------------------------------------------------
  function redraw({ rebuild = true } = {}) {
    drawPreview();
    canvas.refresh();
    canvas.select(findLayer(working, selection[0])?.group ? null : (selection[0] ?? null), false);
    layers.draw();
    if (rebuild) props.render();
    else props.sync();
  }

  function drawThemes() {
    const def = defaultId();
    const list = rows();
    themeList.replaceChildren(
      ...list.map((row) => {
        const on = row.id === openId;
        return h(
          'div',
          { class: ['theme-row', on && 'selected'], role: 'option', id: `theme-row-${row.id}`, 'aria-selected': on ? 'true' : 'false', dataset: { id: row.id } },
          h('span', { class: 'theme-name' }, row.id === openId ? name : row.name),
          row.id === def ? h('span', { class: 'theme-default dim' }, 'default') : null,
        );
      }),
    );
    if (openId != null) themeList.setAttribute('aria-activedescendant', `theme-row-${openId}`);
    useDefault.disabled = openId == null || openId === def;
    deleteTheme.disabled = openId == null;
    duplicateTheme.disabled = openId == null;
    exportBtn.disabled = openId == null;
  }

  // ---- opening themes --------------------------------------------------------------------------------
  async function openTheme(id) {
    await flush();
    const row = rows().find((r) => r.id === id) ?? rows()[0];
    if (!row) return;
    openId = row.id;
    name = row.name;
    working = clone(row.theme);
    selection = [topLayerId(working)].filter(Boolean);
    history.reset(snapshot());
    paintUndo();
    drawThemes();
    redraw({ rebuild: true });
  }

  bag.add(
    listen(themeList, 'click', (e) => {
      const row = e.target.closest('.theme-row');
      if (row) openTheme(Number(row.dataset.id)).then(() => themeList.focus());
    }),
  );
  bag.add(
    listen(themeList, 'keydown', (e) => {
      const d = { ArrowDown: 1, ArrowUp: -1 }[e.key];
      if (!d) return;
      e.preventDefault();
      const list = rows();
      const i = list.findIndex((r) => r.id === openId);
      const next = list[Math.min(list.length - 1, Math.max(0, i + d))];
      if (next && next.id !== openId) openTheme(next.id);
    }),
  );

  bag.add(listen(useDefault, 'click', () => updateDisplay(store, { themeId: openId })));

  bag.add(
    listen(duplicateTheme, 'click', async () => {
      await flush();
      try {
        const id = await invoke('create_theme', { name: `${name} copy`, theme: working });
        await loadThemes(store);
        await openTheme(id);
      } catch (error) {
        showStatus(String(error), true);
      }
    }),
  );

  bag.add(
    listen(deleteTheme, 'click', async () => {
      const id = openId;
      const themeName = name;
      const yes = await confirmDialog({
        openModal,
        title: 'Delete theme',
        build: (body) => body.append(h('p', {}, `Delete ${themeName}? Events and items that use it go back to the default theme.`)),
        confirmLabel: 'Delete',
      });
      if (!yes) return;
      cancelSave();
      try {
        await saves;
        await invoke('delete_theme', { id });
        if (store.get().display?.themeId === id) updateDisplay(store, { themeId: null });
        await loadThemes(store);
        await openTheme(rows()[0]?.id);
        showStatus('');
      } catch (error) {
        showStatus(String(error), true);
      }
    }),
  );

  bag.add(
    listen(exportBtn, 'click', async () => {
      await flush();
      const path = await saveFileDialog({ title: 'Export theme', defaultName: `${name}.cwtheme`, filters: FILE_FILTER });
      if (!path) return;
      const target = path.toLowerCase().endsWith('.cwtheme') ? path : `${path}.cwtheme`;
      try {
        await invoke('export_theme', { id: openId, path: target });
        showStatus(`Saved "${name}" as a theme file.`);
      } catch (error) {
        showStatus(String(error), true);
      }
    }),
  );

  bag.add(
    listen(importBtn, 'click', async () => {
      const [path] = await openFileDialog({ title: 'Import theme', filters: FILE_FILTER });
      if (!path) return;
      try {
        await flush();
        const id = await invoke('import_theme', { path });
        await loadThemes(store);
        await openTheme(id);
        showStatus(name ? `Added "${name}".` : 'Added the theme.');
      } catch (error) {
        showStatus(String(error), true);
      }
    }),
  );

  // ---- layer operations --------------------------------------------------------------------------------
  /** Takes a result of the layer functions: shows a refused limit, or makes it the working copy. */
  function apply(result, { focusCanvas = false } = {}) {
    if (result.error && !result.theme) {
      showStatus(result.error, true);
      return false;
    }
    showStatus(result.error ?? '', !!result.error);
    working = result.theme;
    if (result.selection) selection = result.selection;
    if (result.groupId) layers.unfold(result.groupId);
    commit({ rebuild: true });
    if (focusCanvas) canvas.focus();
    return true;
  }

  function addLayer({ kind, shape, mediaId = null, into = null }) {
    apply(addLayerTo(working, { kind, shape, mediaId, selectedId: into ?? selection[0] ?? null }), { focusCanvas: !into });
  }
  /** The media picker for a picture of this theme; onPick gets the chosen library file. */
  const pickImage = ({ title, selectedId = null, onPick }) => openMediaPicker({ store, kind: 'image', title, selectedId, onPick });
  const removeSelected = () => selection.length && apply(deleteLayers(working, selection));
  const duplicate = () => selection.length && apply(duplicateLayers(working, selection));

  function addBox(groupId) {
    const group = findLayer(working, groupId)?.layer;
    if (!group) return;
    if ((group.children ?? []).length + 1 > MAX_MEMBERS) return showStatus(GROUP_FULL, true);
    if (countLayers(working) + 1 > MAX_LAYERS) return showStatus(TOO_MANY_LAYERS, true);
    const theme = clone(working);
    const box = startingLayer(newLayerId(theme), 'shape', { shape: 'rectangle' });
    Object.assign(box, { name: 'Box', fill: '#000000', fill_opacity: 55, radius: 24 });
    findLayer(theme, groupId).layer.children.push(box);
    apply({ theme, selection: [box.id], groupId });
  }

  bag.add(
    listen(addSelect, 'change', () => {
      const value = addSelect.value;
      addSelect.value = '';
      if (!value) return;
      if (value.startsWith('shape:')) addLayer({ kind: 'shape', shape: value.slice(6) });
      else if (value === 'image') pickImage({ title: 'Add an image', onPick: (file) => addLayer({ kind: 'image', mediaId: file.id }) });
      else addLayer({ kind: value });
    }),
  );
  bag.add(
    listen(sampleSelect, 'change', () => {
      sample = sampleSelect.value;
      drawPreview();
    }),
  );
  bag.add(listen(undoBtn, 'click', () => undo()));
  bag.add(listen(redoBtn, 'click', () => redo()));

  function select(ids, { rebuild = true } = {}) {
    selection = ids.filter((id) => findLayer(working, id));
    if (selection.length) mode = 'layer';
    redraw({ rebuild });
  }

  // ---- the layers list and the properties panel -----------------------------------------------------
  const layers = bag.add(
    createLayersList({
      host: layersHost,
      working: () => working,
      selection: () => selection,
      listName,
      select: (ids) => select(ids),
      drop: (ids, targetId, where) => apply(moveLayers(working, ids, targetId, where)),
      toggle: (id, flag) => {
        const ids = selection.includes(id) ? selection : [id];
        const on = !findLayer(working, id).layer[flag];
        const theme = clone(working);
        for (const i of ids) findLayer(theme, i).layer[flag] = on;
        apply({ theme, selection });
      },
      group: () => apply(groupLayers(working, selection)),
      ungroup: () => apply(ungroupLayers(working, selection)),
      duplicate,
      remove: removeSelected,
      move: (up) => selection.length === 1 && apply(moveInList(working, selection[0], up)),
      undo,
      redo,
    }),
  );

  const props = bag.add(
    createThemeProps({
      ctx: {
        working: () => working,
        selection: () => selection,
        mode: () => mode,
        setMode: (m) => {
          mode = m;
          props.render();
        },
        listName,
        name: () => name,
        rename: (text) => {
          const trimmed = text.trim().normalize('NFC');
          if (!trimmed || trimmed === name) return props.sync();
          name = trimmed;
          drawThemes();
          commit();
        },
        editLayer: (id, fn, { rebuild = false } = {}) => {
          const at = findLayer(working, id);
          if (!at) return;
          fn(at.layer);
          commit({ rebuild });
        },
        editTheme: (fn, { rebuild = false } = {}) => {
          fn(working);
          commit({ rebuild });
        },
        addLayer,
        addBox,
        pickImage,
        moveToGroup: (id, groupId) => apply(moveLayerToGroup(working, id, groupId)),
        group: () => apply(groupLayers(working, selection)),
        ungroup: () => apply(ungroupLayers(working, selection)),
        duplicate,
        remove: removeSelected,
        align: (how) => apply(alignLayers(working, selection, how)),
        setFlag: (flag, on) => {
          const theme = clone(working);
          for (const id of selection) {
            const at = findLayer(theme, id);
            if (at) at.layer[flag] = on;
          }
          apply({ theme, selection });
        },
        otherThemes: () => rows().filter((r) => r.id !== openId),
        copyLayers: async (fromId) => {
          const from = rows().find((r) => r.id === fromId);
          if (!from) return;
          const yes = await confirmDialog({
            openModal,
            title: 'Copy layers',
            build: (body) => body.append(h('p', {}, `Replace this theme's layers with the layers of ${from.name}? You can undo this.`)),
            confirmLabel: 'Replace layers',
          });
          if (!yes) return;
          const theme = clone(working);
          theme.layers = clone(from.theme.layers ?? []);
          apply({ theme, selection: [topLayerId(theme)].filter(Boolean) });
        },
      },
    }),
  );
  propsHost.append(props.el);

  // ---- outside changes ------------------------------------------------------------------------------
  bag.add(
    store.subscribe((state, keys) => {
      if (keys.includes('themeList') || keys.includes('display')) drawThemes();
      // The list may arrive after the tab first opened.
      if (keys.includes('themeList') && working == null && rows().length && !host.hidden) openTheme(defaultId());
      if (keys.includes('media') || keys.includes('display')) drawPreview();
      if (keys.includes('media')) layers.draw();
    }),
  );
  // A pending save must not wait for a timer that will never fire: hide or close forces it.
  bag.add(listen(document, 'visibilitychange', () => document.visibilityState === 'hidden' && flush()));
  bag.add(listen(window, 'pagehide', () => flush()));

  return {
    el: host,
    /** Redraws the theme list, opens the current theme or else the first, focuses the list. */
    async activate() {
      drawThemes();
      const still = rows().some((r) => r.id === openId);
      if (!still || working == null) await openTheme(still ? openId : (defaultId() ?? rows()[0]?.id));
      themeList.focus();
    },
    focus: () => themeList.focus(),
    flush,
    dispose() {
      flush();
      bag.dispose();
      host.replaceChildren();
    },
  };
}
