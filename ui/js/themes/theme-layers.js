// The theme editor's Layers list: top layer first, members indented under their group, with
// fold, lock and eye toggles, multi-selection by Shift and Cmd/Ctrl, and the tools above it.
// It only draws and reports; the editor applies every change to its working copy.
import { createDisposables, h, listen } from '../core/dom.js';
import { keyTip } from '../core/shortcuts.js';
import { icon } from '../core/icons.js';
import { findLayer, listRows } from './theme-model.js';

const ICONS = { group: 'folder', lyrics: 'music', translit: 'languages', reference: 'book', title: 'heading', next: 'skip-forward', clock: 'clock', timer: 'timer', text: 'type', image: 'image' };
const SHAPE_ICONS = { rectangle: 'square', ellipse: 'circle', triangle: 'triangle', line: 'minus', arrow: 'arrow-right' };
const iconOf = (l) => (l.kind === 'shape' ? SHAPE_ICONS[l.shape] ?? 'square' : ICONS[l.kind] ?? 'square');

export function createLayersList({ host, working, selection, listName, select, drop, toggle, group, ungroup, duplicate, remove, move, undo, redo }) {
  const bag = createDisposables();
  const folded = new Set();
  let anchor = null; // the end of a Shift range
  const tool = (text, title) => h('button', { type: 'button', class: 'btn small', title }, text);
  const tools = {
    group: tool('Group', 'Put the selected layers in one new group'),
    ungroup: tool('Ungroup', "Dissolve the group, or take the selected layer out of it"),
    duplicate: tool('Duplicate', keyTip('Duplicate', 'Mod+d')),
    remove: tool('Delete', 'Delete (Delete key)'),
    up: tool('Up', keyTip('Move up the list', 'Alt+ArrowUp')),
    down: tool('Down', keyTip('Move down the list', 'Alt+ArrowDown')),
  };
  const list = h('div', { class: 'layers-list', role: 'listbox', 'aria-label': 'Layers', 'aria-multiselectable': 'true', tabIndex: 0 });
  host.replaceChildren(h('div', { class: 'layers-head' }, h('h2', { class: 'pane-title' }, 'Layers'), h('div', { class: 'layer-tools' }, Object.values(tools))), list);

  const visibleIds = () => listRows(working() ?? { layers: [] }, folded).map((r) => r.layer.id);

  function draw() {
    const theme = working();
    if (!theme) return list.replaceChildren();
    const sel = new Set(selection());
    const rows = listRows(theme, folded).map(({ layer, depth }) => {
      const on = sel.has(layer.id);
      const isGroup = layer.kind === 'group';
      const fold = isGroup
        ? h('button', { type: 'button', class: 'layer-toggle fold', dataset: { act: 'fold' }, 'aria-label': folded.has(layer.id) ? 'Show the group' : "Hide the group's layers", title: folded.has(layer.id) ? 'Show the group' : "Hide the group's layers" }, icon(folded.has(layer.id) ? 'chevron-right' : 'chevron-down', 14))
        : h('span', { class: 'layer-toggle-space' });
      const lock = h('button', { type: 'button', class: 'layer-toggle', dataset: { act: 'locked' }, 'aria-label': layer.locked ? 'Unlock' : 'Lock', title: layer.locked ? 'Unlock' : 'Lock' }, icon(layer.locked ? 'lock' : 'unlock', 14));
      const eye = h('button', { type: 'button', class: 'layer-toggle', dataset: { act: 'visible' }, 'aria-label': layer.visible === false ? 'Show' : 'Hide', title: layer.visible === false ? 'Show' : 'Hide' }, icon(layer.visible === false ? 'eye-off' : 'eye', 14));
      return h(
        'div',
        {
          class: ['layer-row', on && 'selected', on && sel.size > 1 && 'multi', layer.visible === false && 'hidden-layer'],
          role: 'option',
          'aria-label': listName(layer),
          id: `layer-row-${layer.id}`,
          'aria-selected': on ? 'true' : 'false',
          dataset: { id: layer.id },
          style: { paddingLeft: `${6 + depth * 16}px` },
        },
        fold,
        icon(iconOf(layer), 14),
        h('span', { class: 'layer-name' }, listName(layer)),
        lock,
        eye,
      );
    });
    list.replaceChildren(...rows);
    if (selection()[0]) list.setAttribute('aria-activedescendant', `layer-row-${selection()[0]}`);
    else list.removeAttribute('aria-activedescendant');
    paintTools();
  }

  function paintTools() {
    const theme = working();
    const picked = selection().map((id) => findLayer(theme, id)).filter(Boolean);
    tools.group.disabled = !picked.some((at) => !at.group && at.layer.kind !== 'group');
    tools.ungroup.disabled = !picked.some((at) => at.group || at.layer.kind === 'group');
    tools.duplicate.disabled = picked.length === 0;
    tools.remove.disabled = picked.length === 0;
    tools.up.disabled = picked.length !== 1;
    tools.down.disabled = picked.length !== 1;
  }

  bag.add(listen(tools.group, 'click', () => group()));
  bag.add(listen(tools.ungroup, 'click', () => ungroup()));
  bag.add(listen(tools.duplicate, 'click', () => duplicate()));
  bag.add(listen(tools.remove, 'click', () => remove()));
  bag.add(listen(tools.up, 'click', () => move(true)));
  bag.add(listen(tools.down, 'click', () => move(false)));

  function range(from, to) {
    const ids = visibleIds();
    const a = ids.indexOf(from);
    const b = ids.indexOf(to);
    if (a < 0 || b < 0) return [to];
    const span = ids.slice(Math.min(a, b), Math.max(a, b) + 1);
    // The main selection stays first.
    return [from, ...span.filter((id) => id !== from)];
  }

  // ---- dragging rows: 5 px before it counts, then a marker shows where they would land ----
  const DRAG_PX = 5;
  let drag = null; // { id, x, y, on, target, where, undo }
  let swallowClick = false; // the click that ends a drag is not a selection

  function dropSpot(e) {
    const row = document.elementFromPoint(e.clientX, e.clientY)?.closest?.('.layer-row');
    if (!row || !list.contains(row)) return null;
    const r = row.getBoundingClientRect();
    const f = (e.clientY - r.top) / (r.height || 1);
    const at = findLayer(working(), row.dataset.id);
    let where = f < 0.5 ? 'above' : 'below';
    if (at?.layer.kind === 'group') {
      if (f >= 0.25 && f < 0.75) where = 'into-end';
      else if (f >= 0.75 && !folded.has(at.layer.id)) where = 'into-start';
    }
    return { row, target: row.dataset.id, where };
  }

  function clearMarks() {
    for (const el of list.querySelectorAll('.drop-above, .drop-below, .drop-into')) el.classList.remove('drop-above', 'drop-below', 'drop-into');
  }

  function endDrag(e) {
    if (!drag) return;
    const { on, id } = drag;
    drag.undo();
    drag = null;
    clearMarks();
    if (!on || !e) return;
    // The click that follows a release over the list is the end of the drag, not a selection.
    swallowClick = list.contains(e.target);
    const spot = dropSpot(e);
    if (!spot) return;
    const ids = selection().includes(id) ? selection() : [id];
    drop(ids, spot.target, spot.where);
  }

  bag.add(
    listen(list, 'pointerdown', (e) => {
      // A new press starts a new click. The release that ended a drag may bring no click at
      // all (the rows are drawn again under the pointer by the drop), and the mark it left
      // must not swallow this one.
      swallowClick = false;
      const row = e.target.closest('.layer-row');
      if (!row || e.button !== 0 || e.shiftKey || e.ctrlKey || e.metaKey || e.target.closest('[data-act]')) return;
      endDrag(null);
      const stop = createDisposables();
      drag = { id: row.dataset.id, x: e.clientX, y: e.clientY, on: false, undo: () => stop.dispose() };
      stop.add(
        listen(document, 'pointermove', (m) => {
          if (!drag) return;
          if (!drag.on && Math.abs(m.clientX - drag.x) + Math.abs(m.clientY - drag.y) < DRAG_PX) return;
          drag.on = true;
          clearMarks();
          const spot = dropSpot(m);
          if (spot) spot.row.classList.add(spot.where === 'above' ? 'drop-above' : spot.where === 'below' ? 'drop-below' : 'drop-into');
        }),
      );
      stop.add(listen(document, 'pointerup', (u) => endDrag(u)));
      stop.add(listen(document, 'pointercancel', () => endDrag(null)));
    }),
  );
  bag.add(() => endDrag(null));

  bag.add(
    listen(list, 'click', (e) => {
      if (swallowClick) {
        swallowClick = false;
        return;
      }
      const row = e.target.closest('.layer-row');
      if (!row) return;
      const id = row.dataset.id;
      const act = e.target.closest('[data-act]')?.dataset.act;
      if (act === 'fold') {
        if (folded.has(id)) folded.delete(id);
        else folded.add(id);
        return draw();
      }
      if (act) return toggle(id, act);
      const current = selection();
      if (e.shiftKey && current[0]) return select(range(current[0], id));
      if (e.ctrlKey || e.metaKey) {
        anchor = null;
        return select(current.includes(id) ? current.filter((x) => x !== id) : [...current, id]);
      }
      anchor = null;
      select([id]);
    }),
  );

  bag.add(
    listen(list, 'keydown', (e) => {
      const mod = e.ctrlKey || e.metaKey;
      const ids = visibleIds();
      const main = selection()[0];
      const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
      let handled = true;
      if (mod && key === 'a') select([...(main ? [main] : []), ...ids.filter((id) => id !== main)]);
      else if (mod && key === 'z') (e.shiftKey ? redo : undo)();
      else if (mod && key === 'y') redo();
      else if (mod && key === 'd') duplicate();
      else if (e.altKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) move(e.key === 'ArrowUp');
      else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
        const d = e.key === 'ArrowUp' ? -1 : 1;
        if (e.shiftKey && main) {
          anchor = ids[Math.min(ids.length - 1, Math.max(0, ids.indexOf(anchor ?? main) + d))];
          select(range(main, anchor));
        } else {
          anchor = null;
          const i = main ? ids.indexOf(main) : -1;
          const next = ids[Math.min(ids.length - 1, Math.max(0, i + d))];
          if (next) select([next]);
        }
      } else if ((e.key === 'Delete' || e.key === 'Backspace') && !mod) remove();
      else handled = false;
      if (!handled) return;
      e.preventDefault();
      e.stopPropagation();
    }),
  );

  return {
    draw,
    unfold(id) {
      folded.delete(id);
    },
    focus: () => list.focus(),
    dispose() {
      bag.dispose();
      host.replaceChildren();
    },
  };
}
