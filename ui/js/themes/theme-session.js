// The editing session of the open theme: its id, name and working copy, the selected layers,
// the properties panel's mode, and the undo history. Every change goes through commit(),
// which records an undo step, asks for a save when something really changed and has the tab
// redraw; undo and redo bring back a snapshot. The session draws nothing itself: the tab
// hands in what to call.
//
//   const session = createThemeSession({ save, redraw, drawThemes, showHistory, showStatus, unfold, focusCanvas });
//   session.open(row); session.apply(addLayer(session.working, …)); session.undo();
import { createUndoHistory } from './undo-history.js';
import { findLayer, topLayerId } from './theme-model.js';

export const UNDO_STEPS = 100;

export function createThemeSession({ save, redraw, drawThemes, showHistory, showStatus, unfold, focusCanvas }) {
  let openId = null;
  let name = '';
  let working = null; // the open theme's record being edited
  let selection = []; // selected layer ids; selection[0] is the main one
  let mode = 'layer';
  const history = createUndoHistory(UNDO_STEPS);

  const snapshot = () => JSON.stringify({ name, theme: working });
  const paintUndo = () => showHistory({ canUndo: history.canUndo, canRedo: history.canRedo });

  function commit({ rebuild = false } = {}) {
    if (history.push(snapshot())) save();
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
    save();
  }

  return {
    get openId() {
      return openId;
    },
    get name() {
      return name;
    },
    get working() {
      return working;
    },
    get selection() {
      return selection;
    },
    get mode() {
      return mode;
    },
    /** Starts editing a stored row: a fresh working copy, its top layer selected, no undo steps. */
    open(row) {
      openId = row.id;
      name = row.name;
      working = structuredClone(row.theme);
      selection = [topLayerId(working)].filter(Boolean);
      history.reset(snapshot());
      paintUndo();
    },
    commit,
    undo: () => restore(history.undo()),
    redo: () => restore(history.redo()),

    /** Takes a result of the layer functions: shows a refused limit, or makes it the working copy. */
    apply(result, { focusCanvas: focus = false } = {}) {
      if (result.error && !result.theme) {
        showStatus(result.error, true);
        return false;
      }
      showStatus(result.error ?? '', !!result.error);
      working = result.theme;
      if (result.selection) selection = result.selection;
      if (result.groupId) unfold(result.groupId);
      commit({ rebuild: true });
      if (focus) focusCanvas();
      return true;
    },

    select(ids, { rebuild = true } = {}) {
      selection = ids.filter((id) => findLayer(working, id));
      if (selection.length) mode = 'layer';
      redraw({ rebuild });
    },

    setMode(m) {
      mode = m;
    },

    /** Renames the theme; false when the trimmed name is empty or the same, and nothing changes. */
    rename(text) {
      const trimmed = text.trim().normalize('NFC');
      if (!trimmed || trimmed === name) return false;
      name = trimmed;
      drawThemes();
      commit();
      return true;
    },

    /** Changes one layer of the working copy in place, then commits. */
    editLayer(id, fn, { rebuild = false } = {}) {
      const at = findLayer(working, id);
      if (!at) return;
      fn(at.layer);
      commit({ rebuild });
    },

    /** Changes the working copy's theme-wide settings in place, then commits. */
    editTheme(fn, { rebuild = false } = {}) {
      fn(working);
      commit({ rebuild });
    },
  };
}
