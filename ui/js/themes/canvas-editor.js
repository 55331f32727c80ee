// An overlay that edits rectangles on top of a scaled screen preview: click to select, drag
// to move, drag one of eight handles to resize, snap to guides, nudge with the arrow keys.
// The caller owns the rectangles (given in percent of the screen) and draws the real
// preview underneath; this only reports changes through its callbacks.
import { createDisposables, h, listen } from '../core/dom.js';
import { DRAG_START_PX, HANDLES, SNAP_PX, moveRect, nudgeRect, resizeRect, snapLines } from './canvas-geometry.js';

const LABEL = 'Canvas. Select an item, then use the arrow keys to move it.';
const ARROW_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown']);

export function createCanvasEditor({ box, getItems, onChange, onCommit, onSelect, onDelete, onDuplicate, onUndo, onRedo }) {
  const bag = createDisposables();
  const guideX = h('div', { class: 'canvas-guide vertical', hidden: true });
  const guideY = h('div', { class: 'canvas-guide horizontal', hidden: true });
  const guides = h('div', { class: 'canvas-guides', 'aria-hidden': 'true' }, guideX, guideY);
  const items = h('div', { class: 'canvas-items' });
  const overlay = h('div', { class: 'canvas-editor', role: 'group', 'aria-label': LABEL, tabIndex: 0 }, items, guides);
  box.append(overlay);

  const boxes = new Map(); // item id → its element, reused while the item exists
  let selected = null;
  let drag = null; // { mode, handle, px, py, start, moved, pointerId, undo }
  let nudged = false;

  const itemById = (id) => getItems().find((it) => it.id === id) ?? null;

  function boxFor(it) {
    let el = boxes.get(it.id);
    if (!el) {
      const label = h('span', { class: 'canvas-label' });
      el = h('div', { class: 'canvas-item', dataset: { id: it.id } }, label);
      for (const dir of HANDLES) el.append(h('div', { class: `canvas-handle ${dir}`, dataset: { handle: dir } }));
      boxes.set(it.id, el);
    }
    el.style.left = `${it.x}%`;
    el.style.top = `${it.y}%`;
    el.style.width = `${it.w}%`;
    el.style.height = `${it.h}%`;
    el.firstChild.textContent = it.label ?? '';
    el.classList.toggle('selected', it.id === selected);
    return el;
  }

  function refresh() {
    const list = getItems();
    const alive = new Set(list.map((it) => it.id));
    for (const [id, el] of boxes) {
      if (alive.has(id)) continue;
      el.remove();
      boxes.delete(id);
    }
    if (selected != null && !alive.has(selected)) selected = null;
    // In stacking order: later children are drawn above earlier ones.
    items.replaceChildren(...list.map(boxFor));
  }

  function select(id, notify = true) {
    const next = id ?? null;
    if (next === selected) return;
    selected = next;
    refresh();
    if (notify) onSelect?.(selected);
  }

  function showGuides(g) {
    guideX.hidden = g?.x == null;
    guideY.hidden = g?.y == null;
    if (g?.x != null) guideX.style.left = `${g.x}%`;
    if (g?.y != null) guideY.style.top = `${g.y}%`;
  }

  function snapping(id) {
    const width = overlay.clientWidth || 1;
    const height = overlay.clientHeight || 1;
    return { ...snapLines(getItems(), id), tx: (SNAP_PX / width) * 100, ty: (SNAP_PX / height) * 100 };
  }

  function endDrag(commit) {
    if (!drag) return;
    const { moved, undo } = drag;
    drag = null;
    undo();
    showGuides(null);
    if (commit && moved) onCommit?.();
  }

  function onPointerMove(e) {
    if (!drag || e.pointerId !== drag.pointerId) return;
    const ddx = e.clientX - drag.px;
    const ddy = e.clientY - drag.py;
    if (!drag.moved && Math.abs(ddx) + Math.abs(ddy) < DRAG_START_PX) return;
    drag.moved = true;
    const dx = (ddx / (overlay.clientWidth || 1)) * 100;
    const dy = (ddy / (overlay.clientHeight || 1)) * 100;
    const snap = e.altKey ? null : snapping(drag.start.id);
    const { rect, guides: g } =
      drag.mode === 'move' ? moveRect(drag.start, dx, dy, snap) : resizeRect(drag.start, drag.handle, dx, dy, { snap, keepAspect: e.shiftKey });
    showGuides(g);
    onChange?.(drag.start.id, rect);
    refresh();
  }

  bag.add(
    listen(overlay, 'pointerdown', (e) => {
      if (e.button !== 0) return;
      overlay.focus({ preventScroll: true });
      const hit = e.target.closest?.('.canvas-item');
      if (!hit || !overlay.contains(hit)) {
        select(null);
        return;
      }
      e.preventDefault();
      const id = hit.dataset.id;
      select(id);
      const it = itemById(id);
      if (!it) return;
      const handle = e.target.dataset?.handle ?? null;
      endDrag(false);
      const stop = createDisposables();
      stop.add(listen(overlay, 'pointermove', onPointerMove));
      stop.add(listen(overlay, 'pointerup', () => endDrag(true)));
      stop.add(listen(overlay, 'pointercancel', () => endDrag(true)));
      drag = {
        mode: handle ? 'resize' : 'move',
        handle,
        px: e.clientX,
        py: e.clientY,
        start: { id, x: it.x, y: it.y, w: it.w, h: it.h },
        moved: false,
        pointerId: e.pointerId,
        undo: () => stop.dispose(),
      };
      try {
        overlay.setPointerCapture(e.pointerId);
      } catch {
        // a synthetic pointer has nothing to capture
      }
    }),
  );
  bag.add(() => endDrag(false));

  bag.add(
    listen(overlay, 'keydown', (e) => {
      const mod = e.ctrlKey || e.metaKey;
      const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
      let handled = true;
      if (mod && key === 'z') (e.shiftKey ? onRedo : onUndo)?.();
      else if (mod && key === 'y') onRedo?.();
      else if (mod && key === 'd' && selected != null) onDuplicate?.(selected);
      else if (e.key === 'Escape' && selected != null && !mod) select(null);
      else if ((e.key === 'Delete' || e.key === 'Backspace') && selected != null && !mod) onDelete?.(selected);
      else if (ARROW_KEYS.has(e.key) && selected != null && !mod && !e.altKey) {
        const it = itemById(selected);
        const rect = it && nudgeRect(it, e.key, e.shiftKey);
        if (rect) {
          nudged = true;
          onChange?.(selected, rect);
          refresh();
        }
      } else handled = false;
      if (!handled) return;
      e.preventDefault();
      e.stopPropagation(); // the console's own keys (Escape, stepping) must not act too
    }),
  );
  bag.add(
    listen(overlay, 'keyup', (e) => {
      // A run of arrow presses (a held key repeats) is one undo step.
      if (!ARROW_KEYS.has(e.key) || !nudged) return;
      nudged = false;
      onCommit?.();
    }),
  );
  bag.add(
    listen(overlay, 'blur', () => {
      if (!nudged) return;
      nudged = false;
      onCommit?.();
    }),
  );

  refresh();
  return {
    el: overlay,
    refresh,
    select,
    focus: () => overlay.focus({ preventScroll: true }),
    get selected() {
      return selected;
    },
    dispose() {
      bag.dispose();
      overlay.remove();
      boxes.clear();
    },
  };
}
