import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createThemeSession } from '../../../ui/js/themes/theme-session.js';
import { blankLayer } from '../../../ui/js/stage/index.js';
import { GROUP_FULL, TOO_MANY_LAYERS, deleteLayers, duplicateLayers } from '../../../ui/js/themes/theme-model.js';

const layer = (id, extra = {}) => blankLayer(id, 'shape', { x: 10, y: 10, w: 20, h: 20, ...extra });
const row = () => ({ id: 7, name: 'Evening', theme: { font: 'Serif', layers: [layer('a'), layer('b'), layer('c')] } });
const ids = (theme) => theme.layers.map((l) => l.id);

let hooks;
let session;

beforeEach(() => {
  hooks = {
    save: vi.fn(),
    redraw: vi.fn(),
    drawThemes: vi.fn(),
    showHistory: vi.fn(),
    showStatus: vi.fn(),
    unfold: vi.fn(),
    focusCanvas: vi.fn(),
  };
  session = createThemeSession(hooks);
});

const lastHistory = () => hooks.showHistory.mock.lastCall[0];

describe('opening a theme', () => {
  it('edits a copy of the row with its top layer selected and nothing to undo', () => {
    const stored = row();
    session.open(stored);
    expect(session).toMatchObject({ openId: 7, name: 'Evening', selection: ['c'] });
    expect(session.working).toEqual(stored.theme);
    session.editLayer('a', (l) => { l.x = 50; });
    expect(stored.theme.layers[0].x).toBe(10);
    session.open(stored);
    expect(lastHistory()).toEqual({ canUndo: false, canRedo: false });
  });

  it('selects nothing in a theme without layers', () => {
    session.open({ id: 1, name: 'Empty', theme: { layers: [] } });
    expect(session.selection).toEqual([]);
  });
});

describe('changes, undo and redo', () => {
  beforeEach(() => session.open(row()));

  it('asks for a save only when a commit really changed something', () => {
    session.commit();
    expect(hooks.save).not.toHaveBeenCalled();
    expect(hooks.redraw).toHaveBeenLastCalledWith({ rebuild: false });
    session.editTheme((t) => { t.font = 'Sans'; }, { rebuild: true });
    expect(hooks.save).toHaveBeenCalledTimes(1);
    expect(hooks.redraw).toHaveBeenLastCalledWith({ rebuild: true });
    expect(lastHistory()).toEqual({ canUndo: true, canRedo: false });
  });

  it('undo brings back name and layers together, redo goes forward again, and each is saved', () => {
    session.rename('  Morning ');
    session.editLayer('b', (l) => { l.y = 70; });
    session.undo();
    expect(session.working.layers[1].y).toBe(10);
    expect(session.name).toBe('Morning');
    session.undo();
    expect(session.name).toBe('Evening');
    expect(lastHistory()).toEqual({ canUndo: false, canRedo: true });
    session.undo(); // nothing left: no change, no save
    expect(hooks.save).toHaveBeenCalledTimes(4);
    session.redo();
    session.redo();
    expect(session.name).toBe('Morning');
    expect(session.working.layers[1].y).toBe(70);
    expect(hooks.save).toHaveBeenCalledTimes(6);
    expect(hooks.drawThemes).toHaveBeenCalled(); // the list shows the name brought back
  });

  it('a restored copy shares nothing with the one edited before', () => {
    const before = session.working;
    session.editLayer('a', (l) => { l.x = 40; });
    session.undo();
    expect(session.working).not.toBe(before);
    before.layers[0].x = 99;
    session.redo();
    session.undo();
    expect(session.working.layers[0].x).toBe(10);
  });

  it('keeps the selected layers that still exist after undo, else selects the top layer', () => {
    session.apply(duplicateLayers(session.working, ['c'])); // adds a copy, selected
    const copy = session.selection[0];
    expect(copy).not.toBe('c');
    session.select(['a', copy]);
    session.undo(); // the copy is gone, a stays
    expect(session.selection).toEqual(['a']);
    session.redo();
    session.select([copy]);
    session.undo();
    expect(session.selection).toEqual(['c']);
  });

  it.each([
    ['an empty name', '   '],
    ['the same name', ' Evening '],
  ])('refuses %s as a rename, with no undo step', (_, text) => {
    expect(session.rename(text)).toBe(false);
    expect(session.name).toBe('Evening');
    expect(hooks.save).not.toHaveBeenCalled();
  });

  it('stores a name in one Unicode form, so the same name typed two ways is one name', () => {
    expect(session.rename('Cafe\u0301')).toBe(true);
    expect(session.name).toBe('Caf\u00e9');
    expect(session.rename('Caf\u00e9')).toBe(false);
  });
});

describe('applying a layer function', () => {
  beforeEach(() => session.open(row()));

  it('shows a refused limit and keeps the working copy as it was', () => {
    const before = session.working;
    expect(session.apply({ error: TOO_MANY_LAYERS })).toBe(false);
    expect(hooks.showStatus).toHaveBeenCalledWith(TOO_MANY_LAYERS, true);
    expect(session.working).toBe(before);
    expect(hooks.save).not.toHaveBeenCalled();
  });

  it('takes a result that came with a warning, shows the warning, and commits it', () => {
    const theme = structuredClone(session.working);
    expect(session.apply({ theme, error: GROUP_FULL, selection: ['a'], groupId: 'g' }, { focusCanvas: true })).toBe(true);
    expect(hooks.showStatus).toHaveBeenCalledWith(GROUP_FULL, true);
    expect(session.working).toBe(theme);
    expect(session.selection).toEqual(['a']);
    expect(hooks.unfold).toHaveBeenCalledWith('g');
    expect(hooks.focusCanvas).toHaveBeenCalled();
  });

  it('clears the status, rebuilds the properties and keeps the selection when the result names none', () => {
    session.select(['b']);
    session.apply(deleteLayers(session.working, ['a']));
    expect(hooks.showStatus).toHaveBeenLastCalledWith('', false);
    expect(ids(session.working)).toEqual(['b', 'c']);
    expect(hooks.redraw).toHaveBeenLastCalledWith({ rebuild: true });
    expect(hooks.focusCanvas).not.toHaveBeenCalled();
  });
});

describe('selecting', () => {
  beforeEach(() => session.open(row()));

  it('drops ids that are not layers and goes back to layer properties when something is selected', () => {
    session.setMode('theme');
    session.select(['zz']);
    expect(session.selection).toEqual([]);
    expect(session.mode).toBe('theme');
    session.select(['b', 'zz'], { rebuild: false });
    expect(session.selection).toEqual(['b']);
    expect(session.mode).toBe('layer');
    expect(hooks.redraw).toHaveBeenLastCalledWith({ rebuild: false });
  });
});
