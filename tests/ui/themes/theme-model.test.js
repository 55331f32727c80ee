import { describe, expect, it } from 'vitest';
import {
  GROUP_FULL,
  TOO_MANY_LAYERS,
  addLayer,
  alignLayers,
  countLayers,
  deleteLayers,
  duplicateLayers,
  findLayer,
  groupLayers,
  layerListName,
  listRows,
  moveInList,
  moveLayers,
  moveToGroup,
  newLayerId,
  placeRect,
  startingLayer,
  ungroupLayers,
} from '../../../ui/js/themes/theme-model.js';
import { FALLBACK_THEME, blankLayer } from '../../../ui/js/stage/index.js';

const layer = (id, kind, rect = {}, extra = {}) => blankLayer(id, kind, { x: 10, y: 10, w: 20, h: 20, ...rect, ...extra });
const group = (id, rect, children) => blankLayer(id, 'group', { ...rect, children });
const themeOf = (layers) => ({ ...structuredClone(FALLBACK_THEME), layers });
const ids = (list) => list.map((l) => l.id);
const rectOf = (l) => ({ x: l.x, y: l.y, w: l.w, h: l.h });
// n plain shapes with ids s1…sn.
const shapes = (n) => Array.from({ length: n }, (_, i) => layer(`s${i + 1}`, 'shape'));

describe('new layer ids', () => {
  it.each([
    ['an empty theme', [], 'l1'],
    ['a gap in the numbers', [layer('l1', 'shape'), layer('l3', 'shape')], 'l2'],
    ['ids used by members count too', [group('g', {}, [layer('l1', 'text'), layer('l2', 'text')])], 'l3'],
    ['other ids do not matter', [layer('t1', 'text'), layer('l', 'text')], 'l1'],
  ])('%s', (_, layers, expected) => {
    expect(newLayerId(themeOf(layers))).toBe(expected);
  });
});

describe('names in the layers list', () => {
  const media = { 7: { id: 7, name: 'Sunrise' } };
  it.each([
    [{ kind: 'lyrics', name: '  Main words ' }, 'Main words'],
    [{ kind: 'text', text: 'Welcome\nto church' }, 'Text: Welcome'],
    [{ kind: 'text', text: '' }, 'Text: (empty)'],
    [{ kind: 'image', media_id: 7 }, 'Image: Sunrise'],
    [{ kind: 'image', media_id: 8 }, 'Image: (none chosen)'],
    [{ kind: 'shape', shape: 'ellipse' }, 'Ellipse'],
    [{ kind: 'timer' }, 'Service timer'],
    [{ kind: 'next' }, 'Next slide'],
    [{ kind: 'translit' }, 'Transliteration'],
  ])('%j is listed as %j', (fields, expected) => {
    expect(layerListName(blankLayer('x', fields.kind, fields), media)).toBe(expected);
  });
});

describe('starting values', () => {
  it.each([
    ['group', {}, { x: 10, y: 10, w: 60, h: 40, fill_mode: 'none', size_mode: 'auto' }],
    ['translit', {}, { x: 5, y: 60, w: 90, h: 16, size_mode: 'auto', scale: 62, opacity: 80 }],
    ['reference', {}, { x: 5, y: 80, w: 90, h: 10, scale: 50, opacity: 85 }],
    ['next', {}, { x: 3, y: 72, w: 94, h: 24, size: 4, weight: 400, text: 'Next', align: 'left', valign: 'top', size_mode: 'fixed' }],
    ['clock', {}, { x: 78, y: 3, w: 19, h: 8, size: 5, weight: 700, align: 'right', fill_mode: 'none' }],
    ['text', {}, { x: 30, y: 4, w: 40, h: 10, text: 'Your text', size: 5, weight: 700 }],
    ['image', { mediaId: 4 }, { x: 3, y: 3, w: 16, h: 16, media_id: 4, fill_mode: 'none' }],
    ['shape', { shape: 'triangle' }, { x: 35, y: 30, w: 30, h: 40, shape: 'triangle', fill_mode: 'solid' }],
    ['shape', { shape: 'line' }, { x: 20, y: 49, w: 60, h: 2, fill: '#ffffff', border_width: 6 }],
    ['shape', { shape: 'arrow' }, { x: 20, y: 46, w: 40, h: 8, fill: '#ffffff', border_width: 6 }],
  ])('%s %j', (kind, options, expected) => {
    const l = startingLayer('l1', kind, options);
    expect(l).toMatchObject({ id: 'l1', kind, ...expected });
    expect(l.children).toEqual([]);
  });
});

describe('adding layers', () => {
  const base = () => themeOf([group('g', { x: 5, y: 5, w: 90, h: 50 }, [layer('a', 'lyrics'), layer('b', 'reference')]), layer('s', 'shape')]);

  it('puts a text kind into the group right after the selected member, with its member scale', () => {
    const r = addLayer(base(), { kind: 'translit', selectedId: 'a' });
    expect(ids(findLayer(r.theme, 'g').layer.children)).toEqual(['a', 'l1', 'b']);
    expect(findLayer(r.theme, 'l1').layer.scale).toBe(62);
    expect(r).toMatchObject({ selection: ['l1'], groupId: 'g' });
  });

  it('puts a text kind at the end of a selected group, and anything else on top of the screen', () => {
    const inGroup = addLayer(base(), { kind: 'text', selectedId: 'g' });
    expect(ids(findLayer(inGroup.theme, 'g').layer.children)).toEqual(['a', 'b', 'l1']);
    expect(findLayer(inGroup.theme, 'l1').layer.scale).toBe(100);
    const shape = addLayer(base(), { kind: 'shape', shape: 'ellipse', selectedId: 'a' });
    expect(ids(shape.theme.layers)).toEqual(['g', 's', 'l1']);
    const text = addLayer(base(), { kind: 'text', selectedId: 's' });
    expect(ids(text.theme.layers)).toEqual(['g', 's', 'l1']);
  });

  it('refuses the 61st layer and the 9th member, changing nothing', () => {
    const full = themeOf(shapes(60));
    expect(addLayer(full, { kind: 'text' })).toEqual({ error: TOO_MANY_LAYERS });
    expect(countLayers(full)).toBe(60);
    const fullGroup = themeOf([group('g', {}, shapes(8))]);
    const before = structuredClone(fullGroup);
    expect(addLayer(fullGroup, { kind: 'lyrics', selectedId: 's3' })).toEqual({ error: GROUP_FULL });
    expect(fullGroup).toEqual(before);
  });
});

describe('group and ungroup', () => {
  it('covers the bounding rectangle, takes the place of the topmost and puts boxes behind', () => {
    const theme = themeOf([
      layer('bottom', 'clock', { x: 0, y: 0, w: 5, h: 5 }),
      layer('t2', 'text', { x: 10, y: 60, w: 30, h: 10 }),
      layer('box', 'shape', { x: 5, y: 5, w: 50, h: 80 }),
      layer('t1', 'text', { x: 10, y: 20, w: 40, h: 10 }),
      layer('front', 'timer', { x: 90, y: 90, w: 5, h: 5 }),
    ]);
    const r = groupLayers(theme, ['t2', 'box', 't1']);
    expect(ids(r.theme.layers)).toEqual(['bottom', 'l1', 'front']);
    const g = r.theme.layers[1];
    expect(rectOf(g)).toEqual({ x: 5, y: 5, w: 50, h: 80 });
    expect(ids(g.children)).toEqual(['t1', 't2', 'box']);
    expect(g.direction).toBe('column');
    expect(r.selection).toEqual(['l1']);
  });

  it.each([
    ['stacked', [{ x: 10, y: 10 }, { x: 12, y: 40 }, { x: 11, y: 70 }], 'column'],
    ['side by side', [{ x: 5, y: 10 }, { x: 35, y: 12 }, { x: 65, y: 11 }], 'row'],
  ])('three layers %s make a %s group', (_, spots, direction) => {
    const theme = themeOf(spots.map((s, i) => layer(`t${i}`, 'text', { ...s, w: 20, h: 20 })));
    expect(groupLayers(theme, ['t0', 't1', 't2']).theme.layers[0].direction).toBe(direction);
  });

  it('refuses more than 8 members or a 61st layer', () => {
    expect(groupLayers(themeOf(shapes(9)), ids(shapes(9)))).toEqual({ error: GROUP_FULL });
    expect(groupLayers(themeOf(shapes(60)), ['s1', 's2'])).toEqual({ error: TOO_MANY_LAYERS });
  });

  it('dissolves a group: members take its place and its rectangle, sized automatically', () => {
    const g = group('g', { x: 4, y: 66, w: 92, h: 28 }, [layer('a', 'lyrics', {}, { size_mode: 'fixed' }), layer('b', 'shape')]);
    const r = ungroupLayers(themeOf([layer('under', 'shape'), g, layer('over', 'shape')]), ['g']);
    // a was in front in the group, so it ends up above b.
    expect(ids(r.theme.layers)).toEqual(['under', 'b', 'a', 'over']);
    for (const id of ['a', 'b']) {
      expect(findLayer(r.theme, id).layer).toMatchObject({ x: 4, y: 66, w: 92, h: 28, size_mode: 'auto' });
    }
    expect(r.selection.sort()).toEqual(['a', 'b']);
  });

  it('takes a selected member out, just above its group', () => {
    const g = group('g', { x: 3, y: 6, w: 42, h: 88 }, [layer('a', 'lyrics'), layer('b', 'reference')]);
    const r = ungroupLayers(themeOf([g, layer('over', 'shape')]), ['b']);
    expect(ids(r.theme.layers)).toEqual(['g', 'b', 'over']);
    expect(ids(r.theme.layers[0].children)).toEqual(['a']);
    expect(rectOf(r.theme.layers[1])).toEqual({ x: 3, y: 6, w: 42, h: 88 });
  });

  it('moves a layer into a group and out again with the group rectangle', () => {
    const theme = themeOf([group('g', { x: 1, y: 2, w: 30, h: 40 }, [layer('a', 'lyrics')]), layer('t', 'text')]);
    const into = moveToGroup(theme, 't', 'g');
    expect(ids(into.theme.layers)).toEqual(['g']);
    expect(ids(into.theme.layers[0].children)).toEqual(['a', 't']);
    const out = moveToGroup(into.theme, 't', null);
    expect(rectOf(findLayer(out.theme, 't').layer)).toEqual({ x: 1, y: 2, w: 30, h: 40 });
    expect(moveToGroup(themeOf([group('g', {}, shapes(8)), layer('t', 'text')]), 't', 'g')).toEqual({ error: GROUP_FULL });
  });
});

describe('duplicate and delete', () => {
  it('offsets a copy by 2 and keeps it inside the screen', () => {
    const theme = themeOf([layer('a', 'shape', { x: 10, y: 10, w: 20, h: 20 }), layer('b', 'shape', { x: 79, y: 0, w: 20, h: 99 })]);
    const r = duplicateLayers(theme, ['a', 'b']);
    expect(ids(r.theme.layers)).toEqual(['a', 'l1', 'b', 'l2']);
    expect(rectOf(r.theme.layers[1])).toEqual({ x: 12, y: 12, w: 20, h: 20 });
    expect(rectOf(r.theme.layers[3])).toEqual({ x: 80, y: 1, w: 20, h: 99 });
    expect(r.selection).toEqual(['l1', 'l2']);
  });

  it('gives a copied group and its members fresh ids', () => {
    const r = duplicateLayers(themeOf([group('g', {}, [layer('a', 'lyrics'), layer('b', 'translit')])]), ['g', 'a']);
    expect(ids(r.theme.layers)).toEqual(['g', 'l1']);
    expect(ids(r.theme.layers[1].children)).toEqual(['l2', 'l3']);
  });

  it('refuses copies beyond 60 layers and members of a full group', () => {
    expect(duplicateLayers(themeOf(shapes(59)), ['s1', 's2'])).toEqual({ error: TOO_MANY_LAYERS });
    expect(duplicateLayers(themeOf([group('g', {}, shapes(8))]), ['s1'])).toEqual({ error: GROUP_FULL });
  });

  it('moves the selection to a group that lost a member, else to the top layer', () => {
    const theme = themeOf([group('g', {}, [layer('a', 'lyrics'), layer('b', 'translit')]), layer('s', 'shape'), layer('top', 'shape')]);
    expect(deleteLayers(theme, ['b', 'top'])).toMatchObject({ selection: ['g'] });
    const r = deleteLayers(theme, ['g']);
    expect(ids(r.theme.layers)).toEqual(['s', 'top']);
    expect(r.selection).toEqual(['top']);
    expect(countLayers(r.theme)).toBe(2);
  });
});

describe('list order', () => {
  const theme = themeOf([layer('back', 'shape'), group('g', {}, [layer('a', 'lyrics'), layer('b', 'translit')]), layer('front', 'text')]);

  it('lists the top layer first, members after their group unless it is folded', () => {
    expect(listRows(theme).map((r) => [r.layer.id, r.depth])).toEqual([
      ['front', 0],
      ['g', 0],
      ['a', 1],
      ['b', 1],
      ['back', 0],
    ]);
    expect(listRows(theme, new Set(['g'])).map((r) => r.layer.id)).toEqual(['front', 'g', 'back']);
  });

  it.each([
    ['back', true, ['g', 'back', 'front']],
    ['front', true, ['back', 'g', 'front']],
    ['front', false, ['back', 'front', 'g']],
  ])('moving %s up=%s', (id, up, expected) => {
    expect(ids(moveInList(theme, id, up).theme.layers)).toEqual(expected);
  });

  it('moves members within their group in list order', () => {
    expect(ids(moveInList(theme, 'b', true).theme.layers[1].children)).toEqual(['b', 'a']);
  });
});

describe('placing and aligning', () => {
  it.each([
    ['centre', { x: 35, y: 10, w: 30, h: 20 }],
    ['right', { x: 70, y: 10, w: 30, h: 20 }],
    ['middle', { x: 10, y: 40, w: 30, h: 20 }],
    ['fill', { x: 0, y: 0, w: 100, h: 100 }],
  ])('places one layer %s', (how, expected) => {
    expect(placeRect({ x: 10, y: 10, w: 30, h: 20 }, how)).toEqual(expected);
  });

  it.each([
    ['left', [10, 10]],
    ['right', [10, 40]],
    ['centre', [10, 25]],
  ])('aligns several layers %s with each other', (how, xs) => {
    const theme = themeOf([layer('a', 'shape', { x: 10, w: 40 }), layer('b', 'shape', { x: 30, w: 10 })]);
    expect(alignLayers(theme, ['a', 'b'], how).theme.layers.map((l) => l.x)).toEqual(xs);
  });
});

describe('dragging in the layers list', () => {
  // List order: front, g (a, b), back.
  const theme = () =>
    themeOf([
      layer('back', 'shape'),
      group('g', { x: 1, y: 2, w: 30, h: 40 }, [layer('a', 'lyrics'), layer('b', 'translit')]),
      layer('front', 'text', { x: 50, y: 50, w: 10, h: 10 }),
    ]);
  const shape = (t) => t.layers.map((l) => (l.children?.length ? `${l.id}(${ids(l.children).join(',')})` : l.id));

  it.each([
    ['above a top-level row goes after it in the stored order', ['back'], 'front', 'above', ['g(a,b)', 'front', 'back']],
    ['below a top-level row goes before it', ['front'], 'back', 'below', ['front', 'back', 'g(a,b)']],
    ['into the middle of a group: at its end', ['front'], 'g', 'into-end', ['back', 'g(a,b,front)']],
    ['into a group at its start', ['back'], 'g', 'into-start', ['g(back,a,b)', 'front']],
    ['above a member: inside its group', ['front'], 'b', 'above', ['back', 'g(a,front,b)']],
    ['several keep their list order', ['back', 'front'], 'a', 'below', ['g(a,front,back,b)']],
    ['a member dragged out takes its place above', ['a'], 'front', 'above', ['back', 'g(b)', 'front', 'a']],
  ])('%s', (_, moving, target, where, expected) => {
    expect(shape(moveLayers(theme(), moving, target, where).theme)).toEqual(expected);
  });

  it('a layer leaving a group takes its rectangle, sized automatically', () => {
    const r = moveLayers(theme(), ['b'], 'back', 'below');
    expect(findLayer(r.theme, 'b').layer).toMatchObject({ x: 1, y: 2, w: 30, h: 40, size_mode: 'auto' });
    expect(r.selection).toEqual(['b']);
  });

  it.each([
    ['onto itself', ['front'], 'front', 'above'],
    ['a group into itself', ['g'], 'a', 'above'],
    ['a group into a group', ['g'], 'g', 'into-end'],
  ])('refuses %s without a message', (_, moving, target, where) => {
    const t = theme();
    expect(moveLayers(t, moving, target, where).theme).toBe(t);
  });

  it('refuses a ninth member with the group message', () => {
    const t = themeOf([group('g', {}, shapes(8)), layer('t', 'text')]);
    expect(moveLayers(t, ['t'], 'g', 'into-end')).toEqual({ error: GROUP_FULL });
  });
});
