import { describe, it, expect, beforeAll, afterEach, vi } from 'vitest';
import { createListbox } from '../../../ui/js/components/listbox.js';
import { createGrid } from '../../../ui/js/components/grid.js';
import { initShortcuts, on } from '../../../ui/js/core/shortcuts.js';

function key(target, k, mods = {}) {
  const e = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...mods });
  target.dispatchEvent(e);
  return e;
}

function makeList(extra = {}) {
  const calls = { select: [], pick: [], activate: [] };
  const list = createListbox({
    label: 'Songs',
    renderRow: (row, item) => {
      row.textContent = item;
    },
    onSelect: (item, i) => calls.select.push([item, i]),
    onPick: (item, i) => calls.pick.push([item, i]),
    onActivate: (item, i) => calls.activate.push([item, i]),
    ...extra,
  });
  document.body.append(list.el);
  return { list, calls };
}

beforeAll(() => initShortcuts());
afterEach(() => document.body.replaceChildren());

describe('createListbox (flow mode)', () => {
  it('is one focus stop with listbox semantics and numbered rows', () => {
    const { list } = makeList();
    list.setItems(['a', 'b']);
    expect(list.el.getAttribute('role')).toBe('listbox');
    expect(list.el.getAttribute('aria-label')).toBe('Songs');
    expect(list.el.tabIndex).toBe(0);
    const rows = [...list.el.querySelectorAll('.row')];
    const n = list.el.querySelector('.row').id.match(/^lb(\d+)-0$/)[1];
    expect(rows.map((r) => [r.id, r.dataset.index, r.getAttribute('role'), r.getAttribute('aria-selected')])).toEqual([
      [`lb${n}-0`, '0', 'option', 'false'],
      [`lb${n}-1`, '1', 'option', 'false'],
    ]);
    const { list: second } = makeList();
    second.setItems(['x']);
    expect(second.el.querySelector('.row').id).toBe(`lb${Number(n) + 1}-0`);
  });

  it('an empty list shows "Nothing to show", selects nothing and ignores Enter', () => {
    const { list, calls } = makeList();
    list.setItems([]);
    expect(list.el.querySelector('.listbox-empty').textContent).toBe('Nothing to show');
    expect(list.selectedIndex).toBe(-1);
    expect(list.selectedItem).toBeUndefined();
    list.select(0);
    expect(list.selectedIndex).toBe(-1);
    expect(key(list.el, 'Enter').defaultPrevented).toBe(false);
    expect(calls.activate).toEqual([]);
  });

  it.each([
    ['shrunk: keeps the selection on the new last row', ['a', 'b'], 1],
    ['emptied: nothing selected', [], -1],
  ])('setItems with keepSelection after the list %s', (_, next, expected) => {
    const { list } = makeList();
    list.setItems(['a', 'b', 'c', 'd']);
    list.select(3);
    list.setItems(next, { keepSelection: true });
    expect(list.selectedIndex).toBe(expected);
    if (expected >= 0) {
      expect(list.el.getAttribute('aria-activedescendant')).toBe(list.el.querySelectorAll('.row')[expected].id);
    } else {
      expect(list.el.hasAttribute('aria-activedescendant')).toBe(false);
    }
  });

  it('setItems without keepSelection clears the selection', () => {
    const { list } = makeList();
    list.setItems(['a', 'b']);
    list.select(1);
    list.setItems(['a', 'b']);
    expect(list.selectedIndex).toBe(-1);
  });

  it('select clamps, announces the row, and never reports the same row twice', () => {
    const { list, calls } = makeList();
    list.setItems(['a', 'b', 'c']);
    list.select(10);
    list.select(2);
    list.select(-4, { notify: false });
    expect(calls.select).toEqual([['c', 2]]);
    expect(list.selectedIndex).toBe(0);
    const rows = list.el.querySelectorAll('.row');
    expect([...rows].map((r) => r.getAttribute('aria-selected'))).toEqual(['true', 'false', 'false']);
    expect(list.el.getAttribute('aria-activedescendant')).toBe(rows[0].id);
  });

  // Keys: [key, selection before, selection after, picks reported, default prevented]
  it.each([
    ['ArrowUp', -1, 0, [['a', 0]], true],
    ['ArrowDown', -1, 0, [['a', 0]], true],
    ['ArrowDown', 0, 1, [['b', 1]], true],
    ['ArrowDown', 2, 2, [], true],
    ['ArrowUp', 0, 0, [], true],
    ['Home', 2, 0, [['a', 0]], true],
    ['End', 0, 2, [['c', 2]], true],
    ['x', 0, 0, [], false],
  ])('%s from %i → %i', (k, before, after, picks, prevented) => {
    const { list, calls } = makeList();
    list.setItems(['a', 'b', 'c']);
    if (before >= 0) list.select(before, { notify: false });
    const e = key(list.el, k);
    expect(list.selectedIndex).toBe(after);
    expect(calls.pick).toEqual(picks);
    expect(e.defaultPrevented).toBe(prevented);
  });

  it.each([
    ['Ctrl', { ctrlKey: true }],
    ['Alt', { altKey: true }],
    ['Meta', { metaKey: true }],
  ])('ignores keys while %s is held', (_, mods) => {
    const { list } = makeList();
    list.setItems(['a', 'b']);
    const e = key(list.el, 'ArrowDown', mods);
    expect(list.selectedIndex).toBe(-1);
    expect(e.defaultPrevented).toBe(false);
  });

  it('PageDown is left to the page when pageKeys is false', () => {
    const { list } = makeList({ pageKeys: false });
    list.setItems(['a', 'b']);
    expect(key(list.el, 'PageDown').defaultPrevented).toBe(false);
    expect(list.selectedIndex).toBe(-1);
  });

  it('Enter and Space activate in a list without type-ahead; Space is left alone when nothing is selected', () => {
    const { list, calls } = makeList();
    list.setItems(['a', 'b']);
    expect(key(list.el, ' ').defaultPrevented).toBe(false);
    list.select(1);
    expect(key(list.el, 'Enter').defaultPrevented).toBe(true);
    expect(key(list.el, ' ').defaultPrevented).toBe(true);
    expect(calls.activate).toEqual([
      ['b', 1],
      ['b', 1],
    ]);
  });

  it('with type-ahead, letters pick and count as handled even without a match; a late space is not handled', () => {
    vi.useFakeTimers();
    try {
      const { list, calls } = makeList({ getLabel: (s) => s });
      list.setItems(['Amazing Grace', 'Amazing Love', 'Be Still']);
      expect(key(list.el, 'b').defaultPrevented).toBe(true);
      expect(list.selectedIndex).toBe(2);
      vi.advanceTimersByTime(800);
      expect(key(list.el, 'q').defaultPrevented).toBe(true);
      expect(list.selectedIndex).toBe(2);
      vi.advanceTimersByTime(800);
      expect(key(list.el, ' ').defaultPrevented).toBe(false);
      for (const ch of 'amazing l') key(list.el, ch);
      expect(list.selectedIndex).toBe(1);
      expect(calls.activate).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a handled plain key does not reach the shortcut registry', () => {
    const { list } = makeList({ getLabel: (s) => s });
    list.setItems(['Chorus']);
    const fired = [];
    const off = on('slide.jump', () => fired.push('jump'));
    list.el.focus();
    key(list.el, 'c');
    off();
    expect(fired).toEqual([]);
  });

  it('a click picks every time but selects once; a double click activates', () => {
    const { list, calls } = makeList();
    list.setItems(['a', 'b']);
    const row = list.el.querySelectorAll('.row')[1];
    row.click();
    row.click();
    expect(calls.select).toEqual([['b', 1]]);
    expect(calls.pick).toEqual([
      ['b', 1],
      ['b', 1],
    ]);
    expect(document.activeElement).toBe(list.el);
    row.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    expect(calls.activate).toEqual([['b', 1]]);
  });

  it('markRow switches a class on an existing row and leaves missing rows alone', () => {
    const { list } = makeList();
    list.setItems(['a', 'b']);
    list.markRow(1, 'is-live', true);
    expect(list.el.querySelectorAll('.row')[1].classList.contains('is-live')).toBe(true);
    list.markRow(1, 'is-live', false);
    expect(list.el.querySelectorAll('.row')[1].classList.contains('is-live')).toBe(false);
    expect(() => list.markRow(9, 'is-live', true)).not.toThrow();
  });

  it('rows get their text as text, never as markup', () => {
    const list = createListbox({ label: 'x', renderRow: (row, item) => row.append(item) });
    list.setItems(['<img src=x onerror=alert(1)>']);
    expect(list.el.querySelector('img')).toBeNull();
    expect(list.el.querySelector('.row').textContent).toBe('<img src=x onerror=alert(1)>');
  });
});

describe('createGrid', () => {
  function makeGrid() {
    const calls = { select: [], activate: [] };
    const grid = createGrid({
      label: 'Media',
      renderCell: (cell, item) => cell.append(item),
      getLabel: (s) => s,
      onSelect: (item, i) => calls.select.push(i),
      onActivate: (item, i) => calls.activate.push(i),
    });
    document.body.append(grid.el);
    return { grid, calls };
  }

  it('numbers its cards grid{n}-{i} and shows nothing when empty', () => {
    const { grid } = makeGrid();
    grid.setItems(['a', 'b']);
    expect(grid.el.querySelector('.cell').id).toMatch(/^grid\d+-0$/);
    expect(grid.el.getAttribute('role')).toBe('listbox');
    grid.setItems([]);
    expect(grid.el.childElementCount).toBe(0);
    grid.select(0);
    expect(grid.selectedIndex).toBe(-1);
  });

  it('ArrowRight with nothing selected selects the first card; moves are clamped', () => {
    const { grid, calls } = makeGrid();
    grid.setItems(['a', 'b', 'c']);
    key(grid.el, 'ArrowRight');
    expect(grid.selectedIndex).toBe(0);
    key(grid.el, 'ArrowLeft');
    expect(grid.selectedIndex).toBe(0);
    key(grid.el, 'End');
    key(grid.el, 'ArrowRight');
    expect(grid.selectedIndex).toBe(2);
    expect(calls.select).toEqual([0, 2]);
    key(grid.el, 'Enter');
    expect(calls.activate).toEqual([2]);
  });

  it('a space only types while the type-ahead is active', () => {
    const { grid } = makeGrid();
    grid.setItems(['a b', 'a c']);
    expect(key(grid.el, ' ').defaultPrevented).toBe(false);
    key(grid.el, 'a');
    expect(key(grid.el, ' ').defaultPrevented).toBe(true);
    key(grid.el, 'c');
    expect(grid.selectedIndex).toBe(1);
  });
});
