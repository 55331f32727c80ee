// Editing a theme's layers without any page: every change takes a theme record and answers
// a new one (the input is never changed), or an error message when a limit would be broken.
// The theme editor keeps its working copy, undo history and selection; these functions only
// know the record, so they can be tested as plain data.
//
//   result: { theme, selection: [ids] }  or  { error: 'message' } (nothing changed)
import { blankLayer } from '../stage/index.js';
import { TEXT_KINDS } from '../stage/index.js';

// The backend refuses the same limits; checking here lets the editor refuse before the edit.
export const MAX_LAYERS = 60;
export const MAX_MEMBERS = 8;
export const TOO_MANY_LAYERS = 'A theme can have at most 60 layers.';
export const GROUP_FULL = 'A group can hold at most 8 layers.';

export const KIND_NAMES = Object.freeze({
  group: 'Group',
  lyrics: 'Lyrics / verses',
  translit: 'Transliteration',
  reference: 'Reference',
  title: 'Title',
  next: 'Next slide',
  clock: 'Clock',
  timer: 'Service timer',
  text: 'Text',
  copyright: 'Copyright',
  image: 'Image',
  shape: 'Shape',
});

export const SHAPE_NAMES = Object.freeze({
  rectangle: 'Rectangle',
  ellipse: 'Ellipse',
  triangle: 'Triangle',
  line: 'Line',
  arrow: 'Arrow',
});

export { TEXT_KINDS };

const round2 = (n) => Math.round(n * 100) / 100;
const clone = (v) => structuredClone(v);
const isPicture = (l) => l.kind === 'shape' || l.kind === 'image';

// Starting rectangles and looks of a new layer, on top of the record's defaults.
const NO_FILL = { fill_mode: 'none' };
const AUTO = { ...NO_FILL, size_mode: 'auto' };
const STARTING = {
  group: { x: 10, y: 10, w: 60, h: 40, ...AUTO },
  lyrics: { x: 5, y: 8, w: 90, h: 50, ...AUTO },
  translit: { x: 5, y: 60, w: 90, h: 16, ...AUTO, scale: 62, opacity: 80 },
  reference: { x: 5, y: 80, w: 90, h: 10, ...AUTO, scale: 50, opacity: 85 },
  title: { x: 28, y: 3, w: 44, h: 8, ...NO_FILL, size: 3.5, weight: 500, align: 'center' },
  next: { x: 3, y: 72, w: 94, h: 24, ...NO_FILL, size: 4, weight: 400, text: 'Next', align: 'left', valign: 'top' },
  clock: { x: 78, y: 3, w: 19, h: 8, ...NO_FILL, size: 5, weight: 700, align: 'right' },
  timer: { x: 3, y: 3, w: 20, h: 8, ...NO_FILL, size: 5, weight: 700, align: 'left' },
  text: { x: 30, y: 4, w: 40, h: 10, ...NO_FILL, text: 'Your text', size: 5, weight: 700, align: 'center' },
  copyright: { x: 4, y: 96, w: 92, h: 3.5, ...NO_FILL, size: 2.2, weight: 400, opacity: 80, valign: 'bottom' },
  image: { x: 3, y: 3, w: 16, h: 16, ...NO_FILL },
};
const STARTING_SHAPES = {
  rectangle: { x: 30, y: 40, w: 40, h: 20 },
  ellipse: { x: 35, y: 35, w: 30, h: 30 },
  triangle: { x: 35, y: 30, w: 30, h: 40 },
  line: { x: 20, y: 49, w: 60, h: 2, fill: '#ffffff', border_width: 6 },
  arrow: { x: 20, y: 46, w: 40, h: 8, fill: '#ffffff', border_width: 6 },
};
// A member's text size relative to its group: the smaller kinds start smaller.
const MEMBER_SCALE = { translit: 62, reference: 50 };

/** A new layer of `kind` (and `shape` for shapes) with its starting values. */
export function startingLayer(id, kind, { shape = 'rectangle', mediaId = null } = {}) {
  if (kind === 'shape') return blankLayer(id, 'shape', { shape, ...STARTING_SHAPES[shape] });
  const extra = { ...(STARTING[kind] ?? {}) };
  if (kind === 'image') extra.media_id = mediaId;
  return blankLayer(id, kind, extra);
}

/** Every layer of the theme, groups before their members. */
export function allLayers(theme) {
  const out = [];
  for (const l of theme.layers ?? []) {
    out.push(l);
    for (const m of l.children ?? []) out.push(m);
  }
  return out;
}

export const countLayers = (theme) => allLayers(theme).length;

/** `l` and the smallest number from 1 up that no layer uses. */
export function newLayerId(theme, taken = new Set()) {
  const used = new Set([...allLayers(theme).map((l) => l.id), ...taken]);
  let n = 1;
  while (used.has(`l${n}`)) n += 1;
  return `l${n}`;
}

/** Where a layer lives: { layer, list, index, group } (group null at the top level), or null. */
export function findLayer(theme, id) {
  const top = theme.layers ?? [];
  for (let i = 0; i < top.length; i += 1) {
    if (top[i].id === id) return { layer: top[i], list: top, index: i, group: null };
    const members = top[i].children ?? [];
    for (let j = 0; j < members.length; j += 1) {
      if (members[j].id === id) return { layer: members[j], list: members, index: j, group: top[i] };
    }
  }
  return null;
}

/** The name a layer goes by in the layers list and on the canvas. */
export function layerListName(layer, media = {}) {
  const own = String(layer.name ?? '').trim();
  if (own) return own;
  if (layer.kind === 'text') {
    const first = String(layer.text ?? '').split('\n')[0].trim();
    return `Text: ${first || '(empty)'}`;
  }
  if (layer.kind === 'image') {
    const item = layer.media_id != null ? media[layer.media_id] : null;
    return `Image: ${item?.name ?? '(none chosen)'}`;
  }
  if (layer.kind === 'shape') return SHAPE_NAMES[layer.shape] ?? KIND_NAMES.shape;
  return KIND_NAMES[layer.kind] ?? layer.kind;
}

/**
 * The rows of the layers list, top layer first: top-level layers in reverse stored order
 * (the last drawn is in front), each group followed by its members unless it is folded.
 */
export function listRows(theme, folded = new Set()) {
  const rows = [];
  for (const layer of [...(theme.layers ?? [])].reverse()) {
    rows.push({ layer, depth: 0, groupId: null });
    if (layer.kind === 'group' && !folded.has(layer.id)) {
      for (const m of layer.children ?? []) rows.push({ layer: m, depth: 1, groupId: layer.id });
    }
  }
  return rows;
}

/** The layer shown first in the list (in front), or null. */
export function topLayerId(theme) {
  const top = theme.layers ?? [];
  return top.length ? top[top.length - 1].id : null;
}

// A layer that leaves a group goes where the group was, filling its box.
function stepOut(member, group) {
  return { ...member, x: group.x, y: group.y, w: group.w, h: group.h, size_mode: 'auto' };
}

/** Adds a layer; a text kind goes into the selected group (or the selected member's group). */
export function addLayer(theme, { kind, shape = 'rectangle', mediaId = null, selectedId = null }) {
  if (countLayers(theme) + 1 > MAX_LAYERS) return { error: TOO_MANY_LAYERS };
  const out = clone(theme);
  out.layers ??= [];
  const id = newLayerId(out);
  const layer = startingLayer(id, kind, { shape, mediaId });
  const at = selectedId != null ? findLayer(out, selectedId) : null;
  const group = at ? (at.layer.kind === 'group' ? at.layer : at.group) : null;
  if (TEXT_KINDS.has(kind) && group) {
    group.children ??= [];
    if (group.children.length + 1 > MAX_MEMBERS) return { error: GROUP_FULL };
    layer.scale = MEMBER_SCALE[kind] ?? 100;
    const after = at.group ? at.index + 1 : group.children.length;
    group.children.splice(after, 0, layer);
    return { theme: out, selection: [id], groupId: group.id };
  }
  out.layers.push(layer);
  return { theme: out, selection: [id], groupId: null };
}

/** The smallest rectangle around some rectangles. */
export function boundingRect(rects) {
  const left = Math.min(...rects.map((r) => r.x));
  const top = Math.min(...rects.map((r) => r.y));
  const right = Math.max(...rects.map((r) => r.x + r.w));
  const bottom = Math.max(...rects.map((r) => r.y + r.h));
  return { x: round2(left), y: round2(top), w: round2(right - left), h: round2(bottom - top) };
}

/** Puts the selected top-level layers that are not groups into one new group. */
export function groupLayers(theme, ids) {
  const wanted = new Set(ids);
  const picked = (theme.layers ?? []).filter((l) => wanted.has(l.id) && l.kind !== 'group');
  if (picked.length === 0) return { theme, selection: [...ids] };
  if (picked.length > MAX_MEMBERS) return { error: GROUP_FULL };
  if (countLayers(theme) + 1 > MAX_LAYERS) return { error: TOO_MANY_LAYERS };
  const out = clone(theme);
  const pickedIds = new Set(picked.map((l) => l.id));
  const topmost = Math.max(...out.layers.map((l, i) => (pickedIds.has(l.id) ? i : -1)));
  const members = out.layers.filter((l) => pickedIds.has(l.id));
  const spreadX = Math.max(...members.map((l) => l.x)) - Math.min(...members.map((l) => l.x));
  const spreadY = Math.max(...members.map((l) => l.y)) - Math.min(...members.map((l) => l.y));
  // Text flows in reading order; boxes and pictures sit at the end of the list, behind it.
  const byPlace = (a, b) => a.y - b.y || a.x - b.x;
  const flowing = members.filter((l) => !isPicture(l)).sort(byPlace);
  const behind = members.filter(isPicture).sort(byPlace);
  const id = newLayerId(out);
  const group = startingLayer(id, 'group');
  Object.assign(group, boundingRect(members), {
    direction: spreadX > spreadY ? 'row' : 'column',
    children: [...flowing, ...behind].map((l) => ({ ...l, rotation: 0, children: [] })),
  });
  const layers = [];
  out.layers.forEach((l, i) => {
    if (i === topmost) layers.push(group);
    else if (!pickedIds.has(l.id)) layers.push(l);
  });
  out.layers = layers;
  return { theme: out, selection: [id] };
}

/** Dissolves selected groups and takes selected members out of their groups. */
export function ungroupLayers(theme, ids) {
  const wanted = new Set(ids);
  const out = clone(theme);
  const selection = [];
  const layers = [];
  for (const l of out.layers ?? []) {
    if (l.kind === 'group' && wanted.has(l.id)) {
      // Members are listed front first; at the top level the last drawn is in front.
      const freed = [...(l.children ?? [])].reverse().map((m) => stepOut(m, l));
      layers.push(...freed);
      selection.push(...freed.map((m) => m.id));
      continue;
    }
    layers.push(l);
    if (l.kind !== 'group') continue;
    const leaving = (l.children ?? []).filter((m) => wanted.has(m.id));
    if (leaving.length === 0) continue;
    l.children = l.children.filter((m) => !wanted.has(m.id));
    // Just above the group: after it in the stored order.
    const freed = [...leaving].reverse().map((m) => stepOut(m, l));
    layers.push(...freed);
    selection.push(...freed.map((m) => m.id));
  }
  out.layers = layers;
  return { theme: out, selection };
}

/** Removes the selected layers (a group with its members). */
export function deleteLayers(theme, ids) {
  const wanted = new Set(ids);
  const out = clone(theme);
  let lostMember = null;
  out.layers = (out.layers ?? []).filter((l) => !wanted.has(l.id));
  for (const l of out.layers) {
    const before = (l.children ?? []).length;
    if (!before) continue;
    l.children = l.children.filter((m) => !wanted.has(m.id));
    if (l.children.length !== before) lostMember ??= l.id;
  }
  const next = lostMember ?? topLayerId(out);
  return { theme: out, selection: next ? [next] : [] };
}

// A copy with fresh ids for the layer and its members.
function copyWithIds(layer, theme, taken) {
  const fresh = () => {
    const id = newLayerId(theme, taken);
    taken.add(id);
    return id;
  };
  const copy = clone(layer);
  copy.id = fresh();
  copy.children = (copy.children ?? []).map((m) => ({ ...m, id: fresh() }));
  return copy;
}

/**
 * Copies the selected layers, each right after the one it copies. A top-level copy moves
 * 2 right and 2 down, kept inside the screen; a member of a full group is not copied.
 */
export function duplicateLayers(theme, ids) {
  const wanted = new Set(ids);
  // A member whose group is copied comes along with it.
  const chosen = allLayers(theme).filter((l) => {
    const group = findLayer(theme, l.id).group;
    return wanted.has(l.id) && !(group && wanted.has(group.id));
  });
  const adding = chosen.reduce((n, l) => n + 1 + (l.children ?? []).length, 0);
  if (countLayers(theme) + adding > MAX_LAYERS) return { error: TOO_MANY_LAYERS };
  const out = clone(theme);
  const taken = new Set();
  const selection = [];
  let error = null;
  for (const original of chosen) {
    const at = findLayer(out, original.id);
    if (at.group && at.group.children.length + 1 > MAX_MEMBERS) {
      error = GROUP_FULL;
      continue;
    }
    const copy = copyWithIds(at.layer, out, taken);
    if (!at.group) {
      copy.x = round2(Math.min(copy.x + 2, 100 - copy.w));
      copy.y = round2(Math.min(copy.y + 2, 100 - copy.h));
    }
    at.list.splice(at.index + 1, 0, copy);
    selection.push(copy.id);
  }
  if (selection.length === 0) return { error: error ?? TOO_MANY_LAYERS };
  return { theme: out, selection, error };
}

/** Moves one layer a step up (towards the front) or down the layers list. */
export function moveInList(theme, id, up) {
  const out = clone(theme);
  const at = findLayer(out, id);
  if (!at) return { theme, selection: [id] };
  // The list shows top-level layers in reverse and members in their own order.
  const step = at.group ? (up ? -1 : 1) : up ? 1 : -1;
  const to = at.index + step;
  if (to < 0 || to >= at.list.length) return { theme, selection: [id] };
  const [layer] = at.list.splice(at.index, 1);
  at.list.splice(to, 0, layer);
  return { theme: out, selection: [id] };
}

/** Puts a layer into a group (at its end) or, with groupId null, frees it just above its group. */
export function moveToGroup(theme, id, groupId) {
  const at = findLayer(theme, id);
  if (!at || at.layer.kind === 'group' || (at.group?.id ?? null) === groupId) return { theme, selection: [id] };
  if (groupId == null) return ungroupLayers(theme, [id]);
  const target = findLayer(theme, groupId)?.layer;
  if (!target || target.kind !== 'group') return { theme, selection: [id] };
  if ((target.children ?? []).length + 1 > MAX_MEMBERS) return { error: GROUP_FULL };
  const out = clone(theme);
  const from = findLayer(out, id);
  const [layer] = from.list.splice(from.index, 1);
  const into = findLayer(out, groupId).layer;
  into.children = [...(into.children ?? []), { ...layer, rotation: 0, children: [] }];
  return { theme: out, selection: [id] };
}

/** Sets a top-level layer's rectangle (rounded to two decimals). */
export function setRect(theme, id, rect) {
  const out = clone(theme);
  const at = findLayer(out, id);
  if (!at || at.group) return theme;
  for (const k of ['x', 'y', 'w', 'h']) if (rect[k] != null) at.layer[k] = round2(rect[k]);
  return out;
}

/** One layer's quick placement: left, centre, right, top, middle, bottom or the whole screen. */
export function placeRect(rect, how) {
  const r = { ...rect };
  if (how === 'left') r.x = 0;
  else if (how === 'centre') r.x = (100 - r.w) / 2;
  else if (how === 'right') r.x = 100 - r.w;
  else if (how === 'top') r.y = 0;
  else if (how === 'middle') r.y = (100 - r.h) / 2;
  else if (how === 'bottom') r.y = 100 - r.h;
  else if (how === 'fill') Object.assign(r, { x: 0, y: 0, w: 100, h: 100 });
  return { x: round2(r.x), y: round2(r.y), w: round2(r.w), h: round2(r.h) };
}

/** Aligns selected top-level layers with each other (at least two). */
export function alignLayers(theme, ids, how) {
  const wanted = new Set(ids);
  const out = clone(theme);
  const picked = (out.layers ?? []).filter((l) => wanted.has(l.id));
  if (picked.length < 2) return { theme, selection: [...ids] };
  const box = boundingRect(picked);
  for (const l of picked) {
    if (how === 'left') l.x = box.x;
    else if (how === 'right') l.x = round2(box.x + box.w - l.w);
    else if (how === 'centre') l.x = round2(box.x + box.w / 2 - l.w / 2);
    else if (how === 'top') l.y = box.y;
    else if (how === 'bottom') l.y = round2(box.y + box.h - l.h);
    else if (how === 'middle') l.y = round2(box.y + box.h / 2 - l.h / 2);
  }
  return { theme: out, selection: [...ids] };
}

/**
 * Moves layers dropped on a row of the layers list: `where` is `above` or `below` that row,
 * or `into-end` / `into-start` of the group the row shows. Moved top-level layers keep their
 * list order; a layer that leaves a group takes the group's rectangle; nothing moves onto or
 * into itself, and no group goes into a group.
 */
export function moveLayers(theme, ids, targetId, where) {
  const order = listRows(theme).map((r) => r.layer.id);
  const wanted = new Set(ids);
  const moving = ids
    .filter((id) => {
      const at = findLayer(theme, id);
      return at && !(at.group && wanted.has(at.group.id));
    })
    .sort((a, b) => order.indexOf(a) - order.indexOf(b));
  const unchanged = { theme, selection: [...ids] };
  const target = findLayer(theme, targetId);
  if (!target || moving.length === 0 || moving.includes(targetId)) return unchanged;
  if (target.group && moving.includes(target.group.id)) return unchanged;
  const into = where.startsWith('into') && target.layer.kind === 'group';
  const destination = into ? target.layer : target.group;
  if (destination && moving.some((id) => findLayer(theme, id).layer.kind === 'group')) return unchanged;
  if (destination) {
    const newcomers = moving.filter((id) => !(destination.children ?? []).some((m) => m.id === id));
    if ((destination.children ?? []).length + newcomers.length > MAX_MEMBERS) return { error: GROUP_FULL };
  }

  const out = clone(theme);
  const taken = moving.map((id) => {
    const at = findLayer(out, id);
    at.list.splice(at.index, 1);
    return { layer: at.layer, from: at.group };
  });
  if (destination) {
    const group = findLayer(out, destination.id).layer;
    group.children ??= [];
    const members = taken.map(({ layer }) => ({ ...layer, rotation: 0, children: [] }));
    let at = where === 'into-start' ? 0 : group.children.length;
    if (!into) {
      const i = group.children.findIndex((m) => m.id === targetId);
      at = where === 'above' ? i : i + 1;
    }
    group.children.splice(at, 0, ...members);
  } else {
    const freed = taken.map(({ layer, from }) => (from ? stepOut(layer, from) : layer));
    const i = out.layers.findIndex((l) => l.id === targetId);
    // The list shows the top level in reverse: above a row is after it in the stored order.
    out.layers.splice(where === 'above' ? i + 1 : i, 0, ...freed.reverse());
  }
  return { theme: out, selection: moving };
}
