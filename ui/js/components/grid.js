// A grid of cards (media libraries): one focus stop like the list, arrow keys moving by
// cell and by row. Every card exists; the browser skips drawing those out of view.
import { createDisposables, h, listen } from '../core/dom.js';
import { createTypeAhead } from './type-ahead.js';

const GAP = 8;
let gridCount = 0;

export function createGrid({ label, renderCell, getLabel = null, onSelect = null, onActivate = null }) {
  const id = `grid${gridCount}`;
  gridCount += 1;
  const el = h('div', { class: 'grid', role: 'listbox', 'aria-label': label ?? '', tabIndex: 0 });
  const bag = createDisposables();

  const typeAhead = getLabel ? createTypeAhead(getLabel) : null;
  let items = [];
  let selected = -1;
  let cells = [];

  const cellId = (i) => `${id}-${i}`;

  function scrollToCell(i) {
    const cell = cells[i];
    if (!cell) return;
    // The grid is the cards' offset parent, so offsetTop is measured from its top.
    const top = cell.offsetTop;
    const bottom = top + cell.offsetHeight;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (bottom > el.scrollTop + el.clientHeight) el.scrollTop = bottom - el.clientHeight;
  }

  function sync(notify) {
    cells.forEach((cell, i) => cell.setAttribute('aria-selected', i === selected ? 'true' : 'false'));
    if (selected < 0) return;
    scrollToCell(selected);
    el.setAttribute('aria-activedescendant', cellId(selected));
    if (notify) onSelect?.(items[selected], selected);
  }

  function setItems(next, { keepSelection = false } = {}) {
    items = Array.from(next ?? []);
    if (!keepSelection) selected = -1;
    selected = Math.min(selected, items.length - 1);
    const all = document.createDocumentFragment();
    cells = items.map((item, i) => {
      const cell = h('div', { class: 'cell', id: cellId(i), dataset: { index: i }, role: 'option', 'aria-selected': 'false' });
      renderCell?.(cell, item, i);
      all.append(cell);
      return cell;
    });
    el.replaceChildren(all);
    if (!keepSelection) el.scrollTop = 0;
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

  function columns() {
    if (cells.length === 0) return 1;
    const top = cells[0].offsetTop;
    let count = 0;
    while (count < cells.length && cells[count].offsetTop === top) count += 1;
    return Math.max(1, count);
  }

  function page() {
    const cardHeight = cells.length ? cells[0].offsetHeight : 100;
    return columns() * Math.max(1, Math.floor(el.clientHeight / (cardHeight + GAP)) - 1);
  }

  bag.add(listen(el, 'keydown', (e) => {
    if (e.metaKey || e.ctrlKey || e.altKey) return;
    const n = items.length;
    const none = selected < 0;
    const from = Math.max(0, selected);
    let handled = true;
    switch (e.key) {
      case 'ArrowRight':
        select(none ? 0 : from + 1);
        break;
      case 'ArrowLeft':
        select(none ? 0 : from - 1);
        break;
      case 'ArrowDown':
        select(none ? 0 : from + columns());
        break;
      case 'ArrowUp':
        select(none ? 0 : from - columns());
        break;
      case 'Home':
        select(0);
        break;
      case 'End':
        select(n - 1);
        break;
      case 'PageDown':
        select(from + page());
        break;
      case 'PageUp':
        select(from - page());
        break;
      case 'Enter':
        if (selected >= 0) onActivate?.(items[selected], selected);
        else handled = false;
        break;
      default:
        if (e.key.length === 1 && typeAhead?.accepts(e.key)) {
          const hit = typeAhead.press(e.key, items, selected);
          if (hit >= 0) select(hit);
        } else {
          handled = false;
        }
    }
    if (handled) e.preventDefault();
  }));

  bag.add(listen(el, 'click', (e) => {
    const cell = e.target instanceof Element ? e.target.closest('.cell') : null;
    if (!cell || cell.parentElement !== el) return;
    el.focus();
    select(Number(cell.dataset.index));
  }));

  bag.add(listen(el, 'dblclick', (e) => {
    const cell = e.target instanceof Element ? e.target.closest('.cell') : null;
    if (!cell || cell.parentElement !== el) return;
    const i = Number(cell.dataset.index);
    onActivate?.(items[i], i);
  }));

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
    /** Removes the grid from the page with every listener it added. */
    dispose() {
      bag.dispose();
      el.remove();
    },
  };
}
