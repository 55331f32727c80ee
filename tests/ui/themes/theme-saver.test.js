import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

import { invoke } from '../../../ui/js/core/api.js';
import { createStore } from '../../../ui/js/core/store.js';
import { SAVE_DELAY_MS, createThemeSaver } from '../../../ui/js/themes/theme-saver.js';

let store;
let open; // what the editor has open: the saver reads it when a save starts
let saver;
const showStatus = vi.fn();
const saves = () => invoke.mock.calls.filter(([cmd]) => cmd === 'update_theme').map(([, args]) => args);

beforeEach(() => {
  vi.useFakeTimers();
  invoke.mockReset();
  invoke.mockResolvedValue(null);
  showStatus.mockReset();
  const row = { id: 1, name: 'Default', theme: { layers: [] }, extra: 'kept' };
  store = createStore({ themes: { 1: row }, themeList: [row, { id: 2, name: 'Other', theme: { layers: [] } }] });
  open = { id: 1, name: 'Default', theme: { layers: [] } };
  saver = createThemeSaver({ store, current: () => open, showStatus });
});

afterEach(() => {
  saver.dispose();
  vi.useRealTimers();
});

describe('the theme saver', () => {
  it('writes once, SAVE_DELAY_MS after the last request, with the copy as it is then', async () => {
    saver.schedule();
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    open.theme.layers.push({ id: 'l1' });
    saver.schedule(); // restarts the wait
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    expect(saves()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves()).toEqual([{ id: 1, name: 'Default', theme: { layers: [{ id: 'l1' }] } }]);
    // What was sent is a copy: later edits of the working copy do not change it.
    open.theme.layers.push({ id: 'l2' });
    expect(saves()[0].theme.layers).toHaveLength(1);
  });

  it('makes the saved theme the stored row, in the map and the list alike, keeping its other fields', async () => {
    open.name = 'Renamed';
    await (saver.schedule(), saver.flush());
    const { themes, themeList } = store.get();
    expect(themes[1]).toMatchObject({ id: 1, name: 'Renamed', extra: 'kept', theme: { layers: [] } });
    expect(themeList[0]).toBe(themes[1]);
    expect(themeList[1].name).toBe('Other');
    expect(showStatus).toHaveBeenLastCalledWith('');
  });

  it('leaves the store alone when the theme was deleted meanwhile', async () => {
    store.set({ themes: {}, themeList: [] });
    saver.schedule();
    await saver.flush();
    expect(saves()).toHaveLength(1);
    expect(store.get().themes).toEqual({});
    expect(store.get().themeList).toEqual([]);
  });

  it('shows a refused save as an error and leaves the stored row as it was', async () => {
    invoke.mockRejectedValue('A layer must stay inside the screen.');
    const before = store.get().themes[1];
    open.name = 'Broken';
    saver.schedule();
    await saver.flush();
    expect(showStatus).toHaveBeenLastCalledWith('A layer must stay inside the screen.', true);
    expect(store.get().themes[1]).toBe(before);
  });

  it('runs saves one after another, never two at once', async () => {
    const answers = [];
    invoke.mockImplementation(() => new Promise((resolve) => answers.push(resolve)));
    saver.schedule();
    saver.flush();
    open.name = 'Second';
    saver.schedule();
    const both = saver.flush();
    await vi.advanceTimersByTimeAsync(0);
    expect(saves().map((s) => s.name)).toEqual(['Default']); // the second waits for the first
    answers[0]();
    await vi.advanceTimersByTimeAsync(0);
    expect(saves().map((s) => s.name)).toEqual(['Default', 'Second']);
    answers[1]();
    await both;
    expect(store.get().themes[1].name).toBe('Second');
  });

  it.each([
    ['flush saves the pending change at once, and the timer does not save it again', (s) => s.flush(), 1],
    ['cancel drops the pending change', (s) => s.cancel(), 0],
    ['dispose drops the pending change', (s) => s.dispose(), 0],
  ])('%s', async (_, act, expected) => {
    saver.schedule();
    act(saver);
    await saver.idle();
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(saves()).toHaveLength(expected);
  });

  it('flush with nothing pending writes nothing', async () => {
    await saver.flush();
    expect(saves()).toEqual([]);
  });
});
