// The Themes tab: the themes and the open theme's layers on the left, the live preview with
// the canvas editor in the middle, the properties on the right. Edits go into a working
// copy; each change is saved by itself 250 ms after the last one (there is no Save button),
// and a pending save is forced before another theme opens and when the page hides or closes,
// so nothing typed is lost when the program quits mid-edit.
//
// This file lays the tab out and wires its parts together; each part is its own module:
// theme-list.js (the themes and whole-theme commands), theme-session.js (the open theme and
// its undo), theme-saver.js (the delayed saves), layer-actions.js (the layer commands),
// add-layer-menu.js, theme-preview.js (preview and canvas), theme-layers.js, theme-props.js.
import { createDisposables, h, listen } from '../core/dom.js';
import { keyTip } from '../core/shortcuts.js';
import { initSplitter } from '../components/splitter.js';
import { createThemeProps } from './theme-props.js';
import { createLayersList } from './theme-layers.js';
import { findLayer, layerListName } from './theme-model.js';
import { createThemeSaver } from './theme-saver.js';
import { createThemeSession } from './theme-session.js';
import { createLayerActions } from './layer-actions.js';
import { createAddLayerMenu } from './add-layer-menu.js';
import { createThemeList, defaultThemeId, themeRows } from './theme-list.js';
import { createThemePreview, sampleMenu } from './theme-preview.js';

export { SAVE_DELAY_MS } from './theme-saver.js';

const HINT =
  'Click a layer to select it. Drag to move, drag the handles to resize, arrow keys to nudge (Shift for bigger steps). Hold Alt to move without snapping. Layers are listed on the left.';

export function createThemeView({ store, host }) {
  const bag = createDisposables();

  const status = h('span', { class: 'theme-status', role: 'status', 'aria-live': 'polite' });
  function showStatus(text, error = false) {
    status.textContent = text;
    status.classList.toggle('error', !!error && !!text);
  }

  const media = () => store.get().media ?? {};
  const listName = (layer) => layerListName(layer, media());
  const rows = () => themeRows(store);

  // ---- the open theme, its saving and the commands on it ------------------------------------
  // The parts below are created further down; these callbacks only run once they exist.
  const saver = bag.add(
    createThemeSaver({ store, current: () => ({ id: session.openId, name: session.name, theme: session.working }), showStatus }),
  );
  const session = createThemeSession({
    save: () => saver.schedule(),
    redraw: (options) => redraw(options),
    drawThemes: () => themes.draw(),
    showHistory: ({ canUndo, canRedo }) => {
      undoBtn.disabled = !canUndo;
      redoBtn.disabled = !canRedo;
    },
    showStatus,
    unfold: (groupId) => layers.unfold(groupId),
    focusCanvas: () => preview.canvas.focus(),
  });
  const actions = createLayerActions({ store, session, showStatus });
  const flush = () => saver.flush();

  async function openTheme(id) {
    await flush();
    const row = rows().find((r) => r.id === id) ?? rows()[0];
    if (!row) return;
    session.open(row);
    themes.draw();
    redraw({ rebuild: true });
  }

  function redraw({ rebuild = true } = {}) {
    const { working, selection } = session;
    preview.draw();
    preview.canvas.refresh();
    // The canvas holds only the top-level layers: a group's member selects nothing there.
    preview.canvas.select(findLayer(working, selection[0])?.group ? null : (selection[0] ?? null), false);
    layers.draw();
    if (rebuild) props.render();
    else props.sync();
  }

  // ---- the frame -------------------------------------------------------------------------
  const themes = bag.add(createThemeList({ store, session, saver, openTheme, showStatus }));
  const addMenu = bag.add(createAddLayerMenu(actions));
  const btn = (text, title) => h('button', { type: 'button', class: 'btn small', title }, text);
  const layersHost = h('div', { class: 'layers-host' });
  const sampleSelect = bag.add(sampleMenu());
  const undoBtn = btn('Undo', keyTip('Undo', 'Mod+z'));
  const redoBtn = btn('Redo', keyTip('Redo', 'Mod+Shift+z'));
  const previewBox = h('div', { class: 'monitor-box theme-preview' });
  const splitter = h('div', { class: 'splitter', 'aria-label': 'Resize the properties' });
  const propsHost = h('div', { class: 'pane-body props-host' });

  host.classList.add('view-themes');
  host.replaceChildren(
    h(
      'div',
      { class: 'pane pane-list theme-pane' },
      h('div', { class: 'pane-head' }, h('h2', { class: 'pane-title' }, 'Themes'), themes.tools),
      themes.list,
      h('div', { class: 'pane-sub' }, themes.fileTools),
      layersHost,
    ),
    h(
      'div',
      { class: 'pane pane-canvas' },
      h('div', { class: 'pane-head' }, sampleSelect.el, addMenu.el, undoBtn, redoBtn, status),
      h('div', { class: 'pane-body canvas-body' }, previewBox, h('p', { class: 'canvas-hint dim' }, HINT)),
    ),
    splitter,
    h('div', { class: 'pane pane-props' }, propsHost),
  );
  bag.add(initSplitter(splitter, { container: document.documentElement, variable: '--w-props', min: 260, max: 620, storageKey: 'w-props', invert: true }));

  // ---- preview and canvas, the layers list and the properties panel --------------------------
  const preview = bag.add(
    createThemePreview({
      store,
      box: previewBox,
      sampleSelect,
      working: () => session.working,
      listName,
      canvas: {
        // A drag moves the layer in place and redraws; the undo step comes with onCommit.
        onChange: (id, rect) => {
          const at = findLayer(session.working, id);
          if (!at) return;
          Object.assign(at.layer, rect);
          preview.draw();
          props.sync();
        },
        onCommit: () => session.commit(),
        onSelect: (id) => session.select(id == null ? [] : [id]),
        onDelete: () => actions.remove(),
        onDuplicate: () => actions.duplicate(),
        onUndo: () => session.undo(),
        onRedo: () => session.redo(),
      },
    }),
  );
  bag.add(listen(undoBtn, 'click', () => session.undo()));
  bag.add(listen(redoBtn, 'click', () => session.redo()));

  const layers = bag.add(
    createLayersList({
      host: layersHost,
      working: () => session.working,
      selection: () => session.selection,
      listName,
      select: (ids) => session.select(ids),
      drop: actions.drop,
      toggle: actions.toggle,
      group: actions.group,
      ungroup: actions.ungroup,
      duplicate: actions.duplicate,
      remove: actions.remove,
      move: actions.move,
      undo: session.undo,
      redo: session.redo,
    }),
  );

  const props = bag.add(
    createThemeProps({
      ctx: {
        working: () => session.working,
        selection: () => session.selection,
        mode: () => session.mode,
        setMode: (m) => {
          session.setMode(m);
          props.render();
        },
        listName,
        name: () => session.name,
        // An empty or unchanged name puts the field back to the name the theme keeps.
        rename: (text) => {
          if (!session.rename(text)) props.sync();
        },
        editLayer: session.editLayer,
        editTheme: session.editTheme,
        addLayer: actions.addLayer,
        addBox: actions.addBox,
        pickImage: actions.pickImage,
        moveToGroup: actions.moveToGroup,
        group: actions.group,
        ungroup: actions.ungroup,
        duplicate: actions.duplicate,
        remove: actions.remove,
        align: actions.align,
        setFlag: actions.setFlag,
        copyLayers: actions.copyLayers,
        otherThemes: () => rows().filter((r) => r.id !== session.openId),
      },
    }),
  );
  propsHost.append(props.el);

  // ---- outside changes ------------------------------------------------------------------------------
  bag.add(
    store.subscribe((state, keys) => {
      if (keys.includes('themeList') || keys.includes('display')) themes.draw();
      // The list may arrive after the tab first opened.
      if (keys.includes('themeList') && session.working == null && rows().length && !host.hidden) openTheme(defaultThemeId(store));
      if (keys.includes('media') || keys.includes('display')) preview.draw();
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
      themes.draw();
      const still = rows().some((r) => r.id === session.openId);
      if (!still || session.working == null) await openTheme(still ? session.openId : (defaultThemeId(store) ?? rows()[0]?.id));
      themes.focus();
    },
    focus: () => themes.focus(),
    flush,
    dispose() {
      flush();
      bag.dispose();
      host.replaceChildren();
    },
  };
}
