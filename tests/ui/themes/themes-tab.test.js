import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

import { invoke } from '../../../ui/js/core/api.js';
import { createStore } from '../../../ui/js/core/store.js';
import { createThemeView, SAVE_DELAY_MS } from '../../../ui/js/themes/themes-tab.js';
import { FALLBACK_THEME } from '../../../ui/js/stage/index.js';
import { watchLeaks } from '../leaks.js';

let store;
let view;
let host;

const saves = () => invoke.mock.calls.filter(([cmd]) => cmd === 'update_theme').map(([, args]) => args);
// Picks a kind in the drawn Add layer dropdown under `where`, as a click on its row would.
const addLayer = (label, where = host) => {
  where.querySelector('.select-btn[aria-label="Add a layer"]').click();
  const row = [...document.querySelectorAll('.select-popup .row')].find((r) => r.textContent === label);
  expect(row, label).toBeDefined();
  row.click();
};

beforeEach(async () => {
  vi.useFakeTimers();
  invoke.mockReset();
  invoke.mockImplementation((cmd) => (cmd === 'list_system_fonts' ? Promise.resolve([]) : Promise.resolve(null)));
  const rows = [
    { id: 1, name: 'Default', theme: structuredClone(FALLBACK_THEME) },
    { id: 2, name: 'Plain', theme: { ...structuredClone(FALLBACK_THEME), layers: [] } },
  ];
  store = createStore({ display: { translit: 'off' }, media: {}, themeList: rows, themes: { 1: rows[0], 2: rows[1] } });
  host = document.createElement('section');
  document.body.append(host);
  view = createThemeView({ store, host });
  await view.activate();
});

afterEach(() => {
  view.dispose();
  host.remove();
  vi.useRealTimers();
});

// Each test draws whole themes on the stage, which is slow on a busy machine: a limit, not a
// measurement.
describe('saving the theme being edited', { timeout: 60000 }, () => {
  it('saves once, a moment after the last of several quick changes, and updates the store row', async () => {
    addLayer('Ellipse');
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 50);
    addLayer('Rectangle');
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 50);
    expect(saves()).toEqual([]);
    await vi.advanceTimersByTimeAsync(60);
    expect(saves()).toHaveLength(1);
    expect(saves()[0]).toMatchObject({ id: 1, name: 'Default' });
    expect(saves()[0].theme.layers.map((l) => l.id)).toEqual(['g1', 'l1', 'l2']);
    expect(store.get().themes[1].theme.layers).toHaveLength(3);
    expect(store.get().themeList[0]).toBe(store.get().themes[1]);
  });

  it.each([
    ['the page is hidden', () => {
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
      delete document.visibilityState;
    }],
    ['the page closes', () => window.dispatchEvent(new Event('pagehide'))],
    ['another theme opens', () => host.querySelector('.theme-row[data-id="2"]').click()],
  ])('forces the pending save when %s', async (_, act) => {
    addLayer('Ellipse');
    act();
    await vi.advanceTimersByTimeAsync(0);
    expect(saves()).toHaveLength(1);
    expect(saves()[0].theme.layers.map((l) => l.id)).toEqual(['g1', 'l1']);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(saves()).toHaveLength(1); // not saved a second time by the timer
  });

  it('shows a failed save and keeps the working copy, so the edit can be undone', async () => {
    invoke.mockImplementation((cmd) => (cmd === 'update_theme' ? Promise.reject('A layer must stay inside the screen.') : Promise.resolve([])));
    addLayer('Ellipse');
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    const status = host.querySelector('.theme-status');
    expect(status.textContent).toBe('A layer must stay inside the screen.');
    expect(status.classList.contains('error')).toBe(true);
    expect(store.get().themes[1].theme.layers).toHaveLength(1);
    expect(host.querySelectorAll('.layer-row')).toHaveLength(5);
    host.querySelector('button[title="Undo (Ctrl+Z)"]').click();
    expect(host.querySelectorAll('.layer-row')).toHaveLength(4);
  });

  it('refuses a layer beyond the limit with its message and saves nothing', async () => {
    const full = { ...structuredClone(FALLBACK_THEME), layers: Array.from({ length: 60 }, (_, i) => ({ ...FALLBACK_THEME.layers[0], id: `s${i}`, kind: 'shape', children: [] })) };
    store.set({ themeList: [{ id: 1, name: 'Full', theme: full }], themes: { 1: { id: 1, name: 'Full', theme: full } } });
    host.querySelector('.theme-row[data-id="1"]').click();
    await vi.advanceTimersByTimeAsync(0);
    addLayer('Ellipse');
    expect(host.querySelector('.theme-status').textContent).toBe('A theme can have at most 60 layers.');
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(saves()).toEqual([]);
    expect(host.querySelectorAll('.layer-row')).toHaveLength(60);
  });

  it('leaves no listener, timer or observer behind when disposed mid-edit', async () => {
    const leaks = watchLeaks();
    const other = document.createElement('section');
    document.body.append(other);
    const second = createThemeView({ store, host: other });
    await second.activate();
    addLayer('Ellipse', other);
    second.dispose();
    other.remove();
    leaks.assertNone();
    await vi.advanceTimersByTimeAsync(0);
    expect(saves().at(-1).theme.layers.map((l) => l.id)).toEqual(['g1', 'l1']); // the pending edit was saved
  });
});

describe('the canvas head', () => {
  it('draws its menus itself, and Add layer goes back to its title after each pick', () => {
    expect(host.querySelector('select')).toBeNull();
    const menu = host.querySelector('.select-btn[aria-label="Add a layer"]');
    addLayer('Ellipse');
    expect(menu.textContent).toBe('Add layer');
    addLayer('Ellipse');
    expect(host.querySelectorAll('.layer-row')).toHaveLength(6);
    expect(menu.textContent).toBe('Add layer');
  });

  it('shows the preview content picked in its menu', () => {
    const menu = host.querySelector('.select-btn[aria-label="Preview content"]');
    menu.click();
    const rows = [...document.querySelectorAll('.select-popup .row')];
    expect(rows.length).toBeGreaterThan(1);
    const second = rows[1].textContent;
    rows[1].click();
    expect(menu.textContent).toBe(second);
  });
});

describe('the Layers list after a drag', () => {
  const pointer = (target, type, x, y) =>
    target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, pointerId: 1, clientX: x, clientY: y }));
  const layerRows = () => [...host.querySelectorAll('.layer-row')];

  // A drag ended by a release over the list, where the browser sends no click (the rows were
  // drawn again under the pointer): the next click must still count.
  function dragWithoutClick() {
    const [from, to] = layerRows();
    pointer(from, 'pointerdown', 10, 10);
    pointer(document, 'pointermove', 10, 40);
    pointer(to, 'pointerup', 10, 40);
  }

  it.each([
    ['selects the row clicked', (row) => row.querySelector('.layer-name'), (id) => expect(host.querySelector(`.layer-row[data-id="${id}"]`).getAttribute('aria-selected')).toBe('true')],
    ['locks the layer whose lock is clicked', (row) => row.querySelector('[data-act="locked"]'), (id) => expect(host.querySelector(`.layer-row[data-id="${id}"] [data-act="locked"]`).getAttribute('aria-label')).toBe('Unlock')],
  ])('%s on the first click', (_, part, check) => {
    dragWithoutClick();
    const row = layerRows().at(-1);
    const id = row.dataset.id;
    const target = part(row);
    pointer(target, 'pointerdown', 10, 90);
    pointer(target, 'pointerup', 10, 90);
    target.click();
    check(id);
  });
});
