// A keyboard-first list: one focus stop, the selected row announced through
// aria-activedescendant. Long lists are windowed (only the rows in view plus a margin exist
// in the page); short lists of rows with several lines flow normally.
import { createDisposables, h, listen } from '../core/dom.js';
import { createTypeAhead } from './type-ahead.js';

const OVERSCAN = 6;
let listCount = 0;

export function createListbox({
  label,
  rowHeight = null,
  renderRow,
  getLabel = null,
  onSelect = null,
  onActivate = null,
  onPick = null,
  pageKeys = true,
}) {
  const id = `lb${listCount}`;
  listCount += 1;
  const windowed = typeof rowHeight === 'number' && rowHeight > 0;
  const inner = h('div', { class: 'listbox-inner' });
  const el = h('div', { class: windowed ? 'listbox virtual' : 'listbox', role: 'listbox', 'aria-label': label ?? '', tabIndex: 0 }, inner);
  const bag = createDisposables();

  const typeAhead = getLabel ? createTypeAhead(getLabel) : null;
  let items = [];
  let selected = -1;
  const rows = new Map(); // index → row element (only the rows that exist)
  const marks = new Map(); // index → Set of classes, kept while rows come and go

  const rowId = (i) => `${id}-${i}`;

  function makeRow(i) {
    const row = h('div', { class: 'row', id: rowId(i), dataset: { index: i }, role: 'option', 'aria-selected': i === selected ? 'true' : 'false' });
    if (windowed) {
      row.style.top = `${i * rowHeight}px`;
      row.style.height = `${rowHeight}px`;
    }
    for (const cls of marks.get(i) ?? []) row.classList.add(cls);
    renderRow?.(row, items[i], i);
    rows.set(i, row);
    return row;
  }

  function visibleRange() {
    const n = items.length;
    const top = el.scrollTop;
    const first = Math.max(0, Math.floor(top / rowHeight) - OVERSCAN);
    const last = Math.min(n - 1, Math.ceil((top + el.clientHeight) / rowHeight) + OVERSCAN);
    return [first, last];
  }

  function drawRange() {
    if (!windowed || items.length === 0) return;
    const [first, last] = visibleRange();
    for (const [i, row] of rows) {
      if (i < first || i > last) {
        row.remove();
        rows.delete(i);
      }
    }
    const fresh = document.createDocumentFragment();
    for (let i = first; i <= last; i += 1) if (!rows.has(i)) fresh.append(makeRow(i));
    inner.append(fresh);
  }

  function scrollToRow(i) {
    if (windowed) {
      const top = i * rowHeight;
      if (top < el.scrollTop) el.scrollTop = top;
      else if (top + rowHeight > el.scrollTop + el.clientHeight) el.scrollTop = top + rowHeight - el.clientHeight;
      drawRange();
      return;
    }
    const row = rows.get(i);
    if (!row) return;
    // The least scroll that shows the row, without moving anything outside the list.
    const top = row.offsetTop;
    const bottom = top + row.offsetHeight;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (bottom > el.scrollTop + el.clientHeight) el.scrollTop = bottom - el.clientHeight;
  }

  function sync(notify) {
    // Scroll first: in a windowed list that creates the selected row if it was out of range.
    if (selected >= 0) scrollToRow(selected);
    for (const [i, row] of rows) row.setAttribute('aria-selected', i === selected ? 'true' : 'false');
    if (selected < 0) return;
    el.setAttribute('aria-activedescendant', rowId(selected));
    if (notify) onSelect?.(items[selected], selected);
  }

  function setItems(next, { keepSelection = false } = {}) {
    items = Array.from(next ?? []);
    rows.clear();
    marks.clear();
    inner.replaceChildren();
    if (!keepSelection) selected = -1;
    selected = Math.min(selected, items.length - 1);
    if (windowed) {
      inner.style.height = `${items.length * rowHeight}px`;
      if (!keepSelection) el.scrollTop = 0;
      drawRange();
    } else {
      const all = document.createDocumentFragment();
      for (let i = 0; i < items.length; i += 1) all.append(makeRow(i));
      inner.append(all);
    }
    if (items.length === 0) {
      inner.append(h('div', { class: 'listbox-empty' }, 'Nothing to show'));
    }
    el.removeAttribute('aria-activedescendant');
    if (selected >= 0) sync(false);
  }

  function select(i, { notify = true } = {}) {
    const n = items.length;
    if (n === 0) return;
    const index = Math.min(n - 1, Math.max(0, Math.trunc(Number(i) || 0)));
    if (index === selected && notify) return;
    selected = index;
    sync(notify);
  }

  // The user-driven form: a click reports every time, keys only when the row changed.
  function pick(i, always = false) {
    const old = selected;
    select(i);
    if (selected >= 0 && (selected !== old || always)) onPick?.(items[selected], selected);
  }

  function pageSize() {
    const n = items.length;
    const size = windowed ? rowHeight : Math.max(1, inner.offsetHeight / Math.max(1, n));
    return Math.max(1, Math.floor(el.clientHeight / size) - 1);
  }

  function activate() {
    if (selected < 0) return false;
    onActivate?.(items[selected], selected);
    return true;
  }

  bag.add(listen(el, 'keydown', (e) => {
    // Combinations belong to the shortcut registry.
    if (e.metaKey || e.ctrlKey || e.altKey) return;
    const n = items.length;
    const from = Math.max(0, selected);
    let handled = true;
    switch (e.key) {
      case 'ArrowDown':
        pick(selected < 0 ? 0 : selected + 1);
        break;
      case 'ArrowUp':
        pick(selected < 0 ? 0 : selected - 1);
        break;
      case 'Home':
        pick(0);
        break;
      case 'End':
        pick(n - 1);
        break;
      case 'PageDown':
      case 'PageUp':
        if (!pageKeys) {
          handled = false;
          break;
        }
        pick(e.key === 'PageDown' ? from + pageSize() : from - pageSize());
        break;
      case 'Enter':
        handled = activate();
        break;
      case ' ':
        if (typeAhead) {
          if (typeAhead.active) {
            const hit = typeAhead.press(' ', items, selected);
            if (hit >= 0) pick(hit);
          } else {
            handled = false;
          }
        } else {
          handled = activate();
        }
        break;
      default:
        if (e.key.length === 1 && typeAhead?.accepts(e.key)) {
          const hit = typeAhead.press(e.key, items, selected);
          if (hit >= 0) pick(hit);
        } else {
          handled = false;
        }
    }
    if (handled) e.preventDefault();
  }));

  bag.add(listen(inner, 'click', (e) => {
    const row = e.target instanceof Element ? e.target.closest('.row') : null;
    if (!row || !inner.contains(row)) return;
    el.focus();
    pick(Number(row.dataset.index), true);
  }));

  bag.add(listen(inner, 'dblclick', (e) => {
    const row = e.target instanceof Element ? e.target.closest('.row') : null;
    if (!row || !inner.contains(row)) return;
    const i = Number(row.dataset.index);
    onActivate?.(items[i], i);
  }));

  if (windowed) {
    bag.add(listen(el, 'scroll', drawRange, { passive: true }));
    if (typeof ResizeObserver === 'function') {
      const observer = new ResizeObserver(() => drawRange());
      observer.observe(el);
      bag.add(() => observer.disconnect());
    }
  }

  /** Removes the list from the page with every listener and observer it added. */
  function dispose() {
    bag.dispose();
    el.remove();
  }

  function markRow(index, className, on) {
    const set = marks.get(index) ?? new Set();
    if (on) set.add(className);
    else set.delete(className);
    if (set.size) marks.set(index, set);
    else marks.delete(index);
    rows.get(index)?.classList.toggle(className, !!on);
  }

  return {
    el,
    setItems,
    select,
    focus: () => el.focus(),
    get selectedIndex() {
      return selected;
    },
    get selectedItem() {
      return selected >= 0 ? items[selected] : undefined;
    },
    get length() {
      return items.length;
    },
    get items() {
      return items;
    },
    markRow,
    dispose,
    /** The older name of dispose(). */
    destroy: dispose,
  };
}
