import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createLayerActions } from '../../../ui/js/themes/layer-actions.js';
import { createThemeSession } from '../../../ui/js/themes/theme-session.js';
import { createStore } from '../../../ui/js/core/store.js';
import { blankLayer } from '../../../ui/js/stage/index.js';
import { GROUP_FULL, MAX_LAYERS, MAX_MEMBERS, TOO_MANY_LAYERS, findLayer } from '../../../ui/js/themes/theme-model.js';

const layer = (id, extra = {}) => blankLayer(id, 'shape', { x: 10, y: 10, w: 20, h: 20, ...extra });
const group = (id, children) => blankLayer(id, 'group', { x: 0, y: 0, w: 100, h: 100, children });

let showStatus;
let session;
let actions;

function openTheme(layers) {
  showStatus = vi.fn();
  const noop = () => {};
  session = createThemeSession({ save: noop, redraw: noop, drawThemes: noop, showHistory: noop, showStatus, unfold: noop, focusCanvas: noop });
  session.open({ id: 1, name: 'T', theme: { layers } });
  actions = createLayerActions({ store: createStore({ themeList: [] }), session, showStatus });
}

const flags = (flag) => Object.fromEntries(['a', 'b', 'c'].map((id) => [id, !!findLayer(session.working, id).layer[flag]]));

describe('the eye and lock of a layer row', () => {
  beforeEach(() => openTheme([layer('a'), layer('b', { locked: true }), layer('c')]));

  it.each([
    ['a row outside the selection changes only that layer', ['a', 'c'], 'b', { a: false, b: false, c: false }],
    ['a selected row changes the whole selection, to the opposite of that row', ['a', 'b'], 'b', { a: false, b: false, c: false }],
    ['a selected unlocked row locks the whole selection', ['a', 'b'], 'a', { a: true, b: true, c: false }],
  ])('%s', (_, selected, row, expected) => {
    session.select(selected);
    actions.toggle(row, 'locked');
    expect(flags('locked')).toEqual(expected);
    expect(session.selection).toEqual(selected);
  });

  it('setFlag sets the flag on every selected layer and nothing else, as one undo step', () => {
    session.select(['a', 'c']);
    actions.setFlag('visible', false);
    const visible = (id) => findLayer(session.working, id).layer.visible !== false;
    expect(['a', 'b', 'c'].map(visible)).toEqual([false, true, false]);
    session.undo();
    expect(['a', 'b', 'c'].map(visible)).toEqual([true, true, true]);
  });
});

describe('a box added to a group', () => {
  it('joins the group as its newest member, selected, as a dark rounded backing', () => {
    openTheme([group('g', [layer('t1')])]);
    actions.addBox('g');
    const members = findLayer(session.working, 'g').layer.children;
    expect(members.map((l) => l.id)).toEqual(['t1', session.selection[0]]);
    expect(members[1]).toMatchObject({ kind: 'shape', shape: 'rectangle', name: 'Box', fill: '#000000', fill_opacity: 55, radius: 24 });
  });

  it.each([
    ['a full group', () => [group('g', Array.from({ length: MAX_MEMBERS }, (_, i) => layer(`m${i}`)))], GROUP_FULL],
    ['a theme at its layer limit', () => [group('g', []), ...Array.from({ length: MAX_LAYERS - 1 }, (_, i) => layer(`s${i}`))], TOO_MANY_LAYERS],
  ])('is refused in %s, with its message', (_, layers, message) => {
    openTheme(layers());
    const before = session.working;
    actions.addBox('g');
    expect(showStatus).toHaveBeenCalledWith(message, true);
    expect(session.working).toBe(before);
  });
});
