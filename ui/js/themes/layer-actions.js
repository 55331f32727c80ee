// The layer commands of the theme editor, shared by the canvas, the Layers list, the Add
// layer menu and the properties: each works out the new theme with the model functions and
// hands the result to the session, which refuses a broken limit or commits it.
import { openMediaPicker } from '../media/media-picker.js';
import { h } from '../core/dom.js';
import { openModal } from '../components/modal.js';
import { confirmDialog } from '../components/form.js';
import {
  GROUP_FULL,
  MAX_LAYERS,
  MAX_MEMBERS,
  TOO_MANY_LAYERS,
  addLayer as addLayerTo,
  alignLayers,
  countLayers,
  deleteLayers,
  duplicateLayers,
  findLayer,
  groupLayers,
  moveInList,
  moveLayers,
  moveToGroup,
  newLayerId,
  startingLayer,
  topLayerId,
  ungroupLayers,
} from './theme-model.js';

const clone = (v) => structuredClone(v);

export function createLayerActions({ store, session, showStatus }) {
  const apply = (result, options) => session.apply(result, options);
  const rows = () => store.get().themeList ?? [];

  /** Sets a flag (visible, locked) on every layer in ids, as one step. */
  function flagAll(ids, flag, on) {
    const theme = clone(session.working);
    for (const id of ids) {
      const at = findLayer(theme, id);
      if (at) at.layer[flag] = on;
    }
    return apply({ theme, selection: session.selection });
  }

  return {
    /** A new layer above the selection, or inside the group `into`; the canvas gets the keys unless it went into a group. */
    addLayer({ kind, shape, mediaId = null, into = null }) {
      apply(addLayerTo(session.working, { kind, shape, mediaId, selectedId: into ?? session.selection[0] ?? null }), { focusCanvas: !into });
    },

    /** The media picker for a picture of this theme; onPick gets the chosen library file. */
    pickImage: ({ title, selectedId = null, onPick }) => openMediaPicker({ store, kind: 'image', title, selectedId, onPick }),

    remove: () => session.selection.length && apply(deleteLayers(session.working, session.selection)),
    duplicate: () => session.selection.length && apply(duplicateLayers(session.working, session.selection)),
    group: () => apply(groupLayers(session.working, session.selection)),
    ungroup: () => apply(ungroupLayers(session.working, session.selection)),
    align: (how) => apply(alignLayers(session.working, session.selection, how)),
    move: (up) => session.selection.length === 1 && apply(moveInList(session.working, session.selection[0], up)),
    moveToGroup: (id, groupId) => apply(moveToGroup(session.working, id, groupId)),
    drop: (ids, targetId, where) => apply(moveLayers(session.working, ids, targetId, where)),

    /** A semi-transparent box as the group's newest member: the usual backing behind text. */
    addBox(groupId) {
      const working = session.working;
      const group = findLayer(working, groupId)?.layer;
      if (!group) return;
      if ((group.children ?? []).length + 1 > MAX_MEMBERS) return showStatus(GROUP_FULL, true);
      if (countLayers(working) + 1 > MAX_LAYERS) return showStatus(TOO_MANY_LAYERS, true);
      const theme = clone(working);
      const box = startingLayer(newLayerId(theme), 'shape', { shape: 'rectangle' });
      Object.assign(box, { name: 'Box', fill: '#000000', fill_opacity: 55, radius: 24 });
      findLayer(theme, groupId).layer.children.push(box);
      apply({ theme, selection: [box.id], groupId });
    },

    /** The eye or lock of a row: flips that layer, and the whole selection with it when the row is selected. */
    toggle(id, flag) {
      const ids = session.selection.includes(id) ? session.selection : [id];
      flagAll(ids, flag, !findLayer(session.working, id).layer[flag]);
    },

    /** Shows, hides, locks or unlocks every selected layer. */
    setFlag(flag, on) {
      flagAll(session.selection, flag, on);
    },

    /** Replaces this theme's layers with another theme's, once the user agrees. */
    async copyLayers(fromId) {
      const from = rows().find((r) => r.id === fromId);
      if (!from) return;
      const yes = await confirmDialog({
        openModal,
        title: 'Copy layers',
        build: (body) => body.append(h('p', {}, `Replace this theme's layers with the layers of ${from.name}? You can undo this.`)),
        confirmLabel: 'Replace layers',
      });
      if (!yes) return;
      const theme = clone(session.working);
      theme.layers = clone(from.theme.layers ?? []);
      apply({ theme, selection: [topLayerId(theme)].filter(Boolean) });
    },
  };
}
