// The properties panel of the theme editor: the selected layer (by kind and tab), several
// selected layers, or the whole theme. Controls write straight into the editor's working
// copy through `ctx`; the editor redraws, records an undo step and schedules the save.
import { createDisposables, h, listen } from '../core/dom.js';
import { TRANSITIONS } from '../live/display-settings.js';
import { BG_PRESETS, FG_PRESETS } from '../components/color-control.js';
import { KIND_NAMES, SHAPE_NAMES, TEXT_KINDS, findLayer, placeRect } from './theme-model.js';
import { buttonsRow, choiceRow, colourRow, fontRow, hint, numberRow, section, textRow } from './theme-fields.js';

// No-break spaces keep the menu path "Settings → Fonts" on one line (exported for the layout test).
export const FONT_HINT = 'Text in a language that has its own font under Settings\u00a0→\u00a0Fonts uses that font instead.';

const SAME = 'Same as theme';
const WEIGHTS = [[400, 'Regular'], [500, 'Medium'], [700, 'Bold']];
const ALIGNS = [['left', 'Left'], ['center', 'Centre'], ['right', 'Right']];
const VALIGNS = [['top', 'Top'], ['middle', 'Middle'], ['bottom', 'Bottom']];
const SHADOWS = [['none', 'None'], ['soft', 'Soft'], ['strong', 'Strong']];
const SPACINGS = [[1.2, 'Tight'], [1.5, 'Normal'], [1.75, 'Loose'], [2, 'Very loose']];
const BORDER_STYLES = [['solid', 'Solid'], ['dashed', 'Dashed']];
const WHEN_EMPTY = [[true, 'Take no space'], [false, 'Keep the space and box']];

const sameAs = (list) => [[null, SAME], ...list];

const TABS = {
  group: ['Layout', 'Style', 'Position'],
  text: ['Content', 'Style', 'Position'],
  image: ['Image', 'Position', 'Border'],
  shape: ['Look', 'Position'],
};
const tabsOf = (layer, member) => {
  const all = TABS[layer.kind] ?? TABS[TEXT_KINDS.has(layer.kind) ? 'text' : 'shape'];
  return member ? all.filter((t) => t !== 'Position') : all;
};

const CONTENT_HINTS = {
  translit: 'The Latin transliteration of the song, when it is switched on.',
  reference: 'The verse reference, such as John 3:16.',
  title: 'Shows the name of the current song or passage, or the event.',
  next: 'Shows the text of the next slide, so performers see what is coming.',
  clock: 'Shows the current time on this screen.',
  timer: 'Shows the service timer. Start, pause and reset it in the right pane.',
  copyright:
    "Shows a song's copyright line: its copyright, its CCLI number and the church's licence number (Settings › General). Nothing for a song that has neither a copyright nor a number.",
};
const COPYRIGHT_ON = [
  ['last', 'Last slide of a song'],
  ['first', 'First slide of a song'],
  ['every', 'Every slide'],
  ['never', 'Never'],
];

export function createThemeProps({ ctx }) {
  const el = h('div', { class: 'theme-props' });
  let bag = createDisposables();
  let rows = [];
  let openTab = null;

  const layerRows = (id) => {
    const at = () => findLayer(ctx.working(), id);
    const get = (key) => () => at()?.layer[key];
    const set = (key) => (value) => ctx.editLayer(id, (l) => {
      l[key] = value;
    });
    return { at, get, set };
  };

  function styleRows(id, member) {
    const { at, get, set } = layerRows(id);
    const out = [];
    if (member) out.push(numberRow(bag, { label: 'Size', unit: '% of the group', min: 20, max: 200, step: 2, get: get('scale'), set: set('scale') }));
    else {
      out.push(choiceRow(bag, { label: 'Size', options: [['auto', 'Auto: as large as fits'], ['fixed', 'Fixed size']], get: get('size_mode'), set: (v) => ctx.editLayer(id, (l) => { l.size_mode = v; }, { rebuild: true }) }));
      if (at()?.layer.size_mode === 'fixed') {
        const size = at().layer.size;
        out.push(numberRow(bag, { label: 'Fixed size', unit: '% of height', min: 1, max: 40, step: 0.5, get: get('size'), set: (v) => ctx.editLayer(id, (l) => { l.size = v; }, { rebuild: true }) }));
        out.push(hint(`About ${Math.round(size * 10.8)} px on a 1080p screen, ${Math.round(size * 7.2)} px on 720p.`));
        out.push(choiceRow(bag, { label: 'Long text', options: [[true, 'Shrink to fit'], [false, 'Keep the size (may overflow)']], get: get('shrink'), set: set('shrink') }));
      } else out.push(hint('The text is made as large as the layer allows.'));
    }
    out.push(numberRow(bag, { label: 'Opacity', unit: '%', min: 0, max: 100, step: 5, get: get('opacity'), set: set('opacity') }));
    out.push(section('Text style'));
    out.push(fontRow(bag, { label: 'Font', inherit: true, get: get('font'), set: set('font') }));
    out.push(hint(FONT_HINT));
    out.push(choiceRow(bag, { label: 'Weight', options: sameAs(WEIGHTS), get: get('weight'), set: set('weight') }));
    out.push(colourRow(bag, { label: 'Colour', controlLabel: 'Text colour', presets: FG_PRESETS, clear: SAME, get: get('color'), set: set('color') }));
    out.push(choiceRow(bag, { label: 'Align', options: sameAs(ALIGNS), get: get('align'), set: set('align') }));
    out.push(choiceRow(bag, { label: 'Vertical', options: sameAs(VALIGNS), get: get('valign'), set: set('valign') }));
    out.push(choiceRow(bag, { label: 'Shadow', options: sameAs(SHADOWS), get: get('shadow'), set: set('shadow') }));
    out.push(choiceRow(bag, { label: 'Line spacing', options: sameAs(SPACINGS), get: get('line_height'), set: set('line_height') }));
    return out;
  }

  function positionRows(id) {
    const { at, get, set } = layerRows(id);
    const rect = () => {
      const l = at().layer;
      return { x: l.x, y: l.y, w: l.w, h: l.h };
    };
    const place = (how) => () => ctx.editLayer(id, (l) => Object.assign(l, placeRect(rect(), how)));
    // Width and height keep the layer inside the screen by moving it back when needed.
    const setSize = (key, pos) => (v) => ctx.editLayer(id, (l) => {
      l[key] = v;
      if (l[pos] + v > 100) l[pos] = Math.round((100 - v) * 100) / 100;
    });
    const setPos = (key, size) => (v) => ctx.editLayer(id, (l) => {
      l[key] = Math.min(v, Math.round((100 - l[size]) * 100) / 100);
    });
    const out = [
      numberRow(bag, { label: 'Left', unit: '%', min: 0, max: 100, step: 0.5, get: get('x'), set: setPos('x', 'w') }),
      numberRow(bag, { label: 'Top', unit: '%', min: 0, max: 100, step: 0.5, get: get('y'), set: setPos('y', 'h') }),
      numberRow(bag, { label: 'Width', unit: '%', min: 0.5, max: 100, step: 0.5, get: get('w'), set: setSize('w', 'x') }),
      numberRow(bag, { label: 'Height', unit: '%', min: 0.5, max: 100, step: 0.5, get: get('h'), set: setSize('h', 'y') }),
      buttonsRow(bag, {
        label: 'Align',
        buttons: [
          ['Left', place('left')], ['Centre', place('centre')], ['Right', place('right')],
          ['Top', place('top')], ['Middle', place('middle')], ['Bottom', place('bottom')], ['Fill screen', place('fill')],
        ],
      }),
    ];
    const kind = at().layer.kind;
    if (kind === 'image' || kind === 'shape') out.push(numberRow(bag, { label: 'Rotate', unit: '°', min: -180, max: 180, step: 5, get: get('rotation'), set: set('rotation') }));
    return out;
  }

  function inGroupRow(id) {
    const theme = ctx.working();
    const groups = (theme.layers ?? []).filter((l) => l.kind === 'group');
    const at = findLayer(theme, id);
    if (!groups.length && !at.group) return [];
    return [
      choiceRow(bag, {
        label: 'In group',
        options: [[null, 'None (free on the screen)'], ...groups.map((g) => [g.id, ctx.listName(g)])],
        get: () => findLayer(ctx.working(), id)?.group?.id ?? null,
        set: (groupId) => ctx.moveToGroup(id, groupId),
      }),
    ];
  }

  function contentRows(id, member) {
    const { at, get, set } = layerRows(id);
    const l = at().layer;
    const out = [];
    if (l.kind === 'lyrics') {
      out.push(choiceRow(bag, { label: 'Versions', options: [['row', 'Side by side'], ['column', 'One above the other']], get: get('layout'), set: set('layout') }));
      out.push(hint('Songs show one text. With two or three Bible versions, this decides how they are arranged.'));
    }
    if (CONTENT_HINTS[l.kind]) out.push(hint(CONTENT_HINTS[l.kind]));
    if (l.kind === 'title') out.push(choiceRow(bag, { label: 'Shows', options: [['item', 'Current song or passage'], ['event', 'Event name']], get: get('source'), set: set('source') }));
    if (l.kind === 'next') {
      out.push(textRow(bag, { label: 'Label', placeholder: 'e.g. Next', get: get('text'), set: set('text') }));
      out.push(choiceRow(bag, { label: 'Lines', options: [['full', 'All lines'], ['first', 'First line only']], get: get('next_lines'), set: set('next_lines') }));
    }
    if (l.kind === 'clock') {
      out.push(choiceRow(bag, { label: 'Format', options: [['24h', '24-hour (13:30)'], ['12h', '12-hour (1:30 PM)']], get: get('clock_format'), set: set('clock_format') }));
      out.push(choiceRow(bag, { label: 'Seconds', options: [[false, 'No'], [true, 'Yes']], get: get('show_seconds'), set: set('show_seconds') }));
    }
    if (l.kind === 'text') out.push(textRow(bag, { label: 'Text', multiline: true, get: get('text'), set: set('text') }));
    if (l.kind === 'copyright') out.push(choiceRow(bag, { label: 'Shows on', options: COPYRIGHT_ON, get: get('copyright_on'), set: set('copyright_on') }));
    if (l.kind !== 'clock' && l.kind !== 'timer') out.push(choiceRow(bag, { label: 'When empty', options: WHEN_EMPTY, get: get('hide_when_empty'), set: set('hide_when_empty') }));
    if (member) out.push(numberRow(bag, { label: 'Width share', unit: 'parts', min: 1, max: 10, step: 1, get: get('grow'), set: set('grow') }));
    out.push(...inGroupRow(id));
    return out;
  }

  function layoutRows(id) {
    const { at, get, set } = layerRows(id);
    const out = [
      choiceRow(bag, { label: 'Arrange', options: [['column', 'One above the other'], ['row', 'Side by side']], get: get('direction'), set: (v) => ctx.editLayer(id, (l) => { l.direction = v; }, { rebuild: true }) }),
    ];
    if (at().layer.direction === 'column') out.push(choiceRow(bag, { label: 'Vertical', options: VALIGNS, get: () => get('valign')() ?? 'middle', set: set('valign') }));
    out.push(
      numberRow(bag, { label: 'Gap', unit: '% of height', min: 0, max: 10, step: 0.5, get: get('gap'), set: set('gap') }),
      numberRow(bag, { label: 'Padding', unit: '% of height', min: 0, max: 20, step: 0.5, get: get('pad'), set: set('pad') }),
      choiceRow(bag, { label: 'When empty', options: WHEN_EMPTY, get: get('hide_when_empty'), set: set('hide_when_empty') }),
      buttonsRow(bag, {
        label: 'Add to this group',
        even: true,
        buttons: [
          ['Box', () => ctx.addBox(id), 'A rectangle behind the text'],
          ...['lyrics', 'translit', 'reference', 'title', 'text'].map((k) => [KIND_NAMES[k], () => ctx.addLayer({ kind: k, into: id })]),
        ],
      }),
      hint('A box is a rectangle layer inside the group. It fills the whole group. Like the layers on the screen, the first in the list is in front: a box at the bottom of the list is behind the text, and one moved above the text covers it.'),
    );
    return out;
  }

  function borderRows(id) {
    const { at, get, set } = layerRows(id);
    const out = [];
    if (at().layer.kind === 'image' || at().layer.shape === 'rectangle') out.push(numberRow(bag, { label: 'Corner radius', unit: 'px', min: 0, max: 200, step: 2, get: get('radius'), set: set('radius') }));
    out.push(
      numberRow(bag, { label: 'Border', unit: 'px', min: 0, max: 20, step: 1, get: get('border_width'), set: set('border_width') }),
      colourRow(bag, { label: 'Border colour', presets: BG_PRESETS, clear: 'None', get: get('border_color'), set: set('border_color') }),
      choiceRow(bag, { label: 'Border style', options: BORDER_STYLES, get: get('border_style'), set: set('border_style') }),
      choiceRow(bag, { label: 'Shadow', options: SHADOWS, get: get('box_shadow'), set: set('box_shadow') }),
    );
    return out;
  }

  function imageRows(id) {
    const { at, get, set } = layerRows(id);
    const choose = h('button', { type: 'button', class: 'btn small' }, at().layer.media_id == null ? 'Choose an image' : 'Change image');
    bag.add(
      listen(choose, 'click', () =>
        ctx.pickImage({
          title: 'Choose an image',
          selectedId: at()?.layer.media_id ?? null,
          onPick: (file) => ctx.editLayer(id, (l) => { l.media_id = file.id; }, { rebuild: true }),
        }),
      ),
    );
    return [
      { el: h('div', { class: 'prop-row' }, h('span', { class: 'prop-label' }, 'Image'), h('div', { class: 'prop-control' }, choose)), sync() {} },
      choiceRow(bag, { label: 'Fit', options: [['contain', 'Fit inside'], ['cover', 'Fill (crop)'], ['stretch', 'Stretch']], get: get('fit'), set: set('fit') }),
      numberRow(bag, { label: 'Opacity', unit: '%', min: 0, max: 100, step: 5, get: get('opacity'), set: set('opacity') }),
      ...inGroupRow(id),
    ];
  }

  function lookRows(id) {
    const { at, get, set } = layerRows(id);
    const l = at().layer;
    const lineLike = l.shape === 'line' || l.shape === 'arrow';
    const setShape = (v) => ctx.editLayer(id, (x) => {
      x.shape = v;
      if (v === 'line' || v === 'arrow') {
        x.border_width = Math.max(4, x.border_width);
        if (x.fill_mode === 'none') x.fill_mode = 'solid';
      }
    }, { rebuild: true });
    const out = [choiceRow(bag, { label: 'Shape', options: Object.entries(SHAPE_NAMES), get: get('shape'), set: setShape }), ...inGroupRow(id)];
    const fills = lineLike ? [['solid', 'Solid colour'], ['gradient', 'Gradient']] : [['none', 'None'], ['solid', 'Solid colour'], ['gradient', 'Gradient']];
    out.push(choiceRow(bag, { label: 'Fill', options: fills, get: get('fill_mode'), set: (v) => ctx.editLayer(id, (x) => { x.fill_mode = v; }, { rebuild: true }) }));
    if (l.fill_mode !== 'none') {
      const gradient = l.fill_mode === 'gradient';
      out.push(colourRow(bag, { label: gradient ? 'Colour 1' : 'Colour', controlLabel: gradient ? 'Fill colour 1' : 'Fill colour', presets: BG_PRESETS, get: get('fill'), set: set('fill') }));
      if (gradient) {
        out.push(colourRow(bag, { label: 'Colour 2', controlLabel: 'Fill colour 2', presets: BG_PRESETS, get: get('fill2'), set: set('fill2') }));
        out.push(numberRow(bag, { label: 'Direction', unit: '°', min: 0, max: 360, step: 5, get: get('angle'), set: set('angle') }));
      }
      out.push(numberRow(bag, { label: 'Fill opacity', unit: '%', min: 0, max: 100, step: 5, get: get('fill_opacity'), set: set('fill_opacity') }));
    }
    if (lineLike) {
      out.push(
        numberRow(bag, { label: 'Thickness', unit: 'px', min: 1, max: 20, step: 1, get: get('border_width'), set: set('border_width') }),
        choiceRow(bag, { label: 'Style', options: BORDER_STYLES, get: get('border_style'), set: set('border_style') }),
        choiceRow(bag, { label: 'Shadow', options: SHADOWS, get: get('box_shadow'), set: set('box_shadow') }),
      );
    } else out.push(...borderRows(id));
    out.push(numberRow(bag, { label: 'Opacity', unit: '%', min: 0, max: 100, step: 5, get: get('opacity'), set: set('opacity') }));
    return out;
  }

  function oneLayer(id) {
    const at = findLayer(ctx.working(), id);
    const member = !!at.group;
    const tabs = tabsOf(at.layer, member);
    if (!tabs.includes(openTab)) openTab = tabs[0];
    // The field takes more than the 40 characters a name keeps: spaces typed around a name
    // are trimmed first and must not use up its length.
    const name = textRow(bag, {
      label: 'Name',
      maxLength: 200,
      onChangeOnly: true,
      get: () => findLayer(ctx.working(), id)?.layer.name ?? '',
      set: (v) => ctx.editLayer(id, (l) => { l.name = v.trim().slice(0, 40); }),
    });
    const flags = buttonsRow(bag, {
      label: 'Layer',
      buttons: [
        [at.layer.visible ? 'Visible' : 'Hidden', () => ctx.editLayer(id, (l) => { l.visible = !l.visible; }, { rebuild: true })],
        [at.layer.locked ? 'Locked' : 'Unlocked', () => ctx.editLayer(id, (l) => { l.locked = !l.locked; }, { rebuild: true })],
      ],
    });
    const bar = h('div', { class: 'tabs prop-tabs', role: 'tablist', 'aria-label': 'Layer properties' });
    for (const t of tabs) {
      const b = h('button', { type: 'button', class: 'tab', role: 'tab', 'aria-selected': t === openTab ? 'true' : 'false', tabIndex: t === openTab ? 0 : -1 }, t);
      bag.add(listen(b, 'click', () => {
        openTab = t;
        render();
      }));
      bar.append(b);
    }
    const build = {
      Layout: () => layoutRows(id),
      Style: () => styleRows(id, member),
      Position: () => positionRows(id),
      Content: () => contentRows(id, member),
      Image: () => imageRows(id),
      Border: () => borderRows(id),
      Look: () => lookRows(id),
    }[openTab];
    return [name, flags, { el: bar, sync() {} }, ...build()];
  }

  function manyLayers(ids) {
    const count = ids.length;
    const align = (how) => () => ctx.align(how);
    return [
      { el: h('div', { class: 'prop-banner' }, `${count} layers selected`), sync() {} },
      hint('Drag them in the Layers list to move them together, or press Delete to remove them.'),
      buttonsRow(bag, { label: 'Group', buttons: [['Group', () => ctx.group()], ['Ungroup', () => ctx.ungroup()]] }),
      buttonsRow(bag, { label: 'Show', buttons: [['Show all', () => ctx.setFlag('visible', true)], ['Hide all', () => ctx.setFlag('visible', false)]] }),
      buttonsRow(bag, { label: 'Lock', buttons: [['Lock all', () => ctx.setFlag('locked', true)], ['Unlock all', () => ctx.setFlag('locked', false)]] }),
      buttonsRow(bag, { label: 'Align', buttons: [['Left', align('left')], ['Centre', align('centre')], ['Right', align('right')], ['Top', align('top')], ['Middle', align('middle')], ['Bottom', align('bottom')]] }),
      hint('Aligns the layers on the screen with each other.'),
      buttonsRow(bag, { label: 'Copies', buttons: [['Duplicate', () => ctx.duplicate()], ['Delete', () => ctx.remove()]] }),
    ];
  }

  function wholeTheme() {
    const t = () => ctx.working();
    const get = (key) => () => t()[key];
    const set = (key) => (v) => ctx.editTheme((theme) => { theme[key] = v; });
    const bg = (key) => () => t().background?.[key];
    const setBg = (key, rebuild = false) => (v) => ctx.editTheme((theme) => { theme.background = { ...theme.background, [key]: v }; }, { rebuild });
    const others = ctx.otherThemes();
    let copyFrom = null;
    const copySelect = choiceRow(bag, { label: 'Copy layers from', options: [[null, 'Choose a theme'], ...others.map((r) => [r.id, r.name])], get: () => copyFrom, set: (v) => { copyFrom = v; } });
    const out = [
      textRow(bag, { label: 'Name', onChangeOnly: true, maxLength: 200, get: () => ctx.name(), set: (v) => ctx.rename(v) }),
      copySelect,
      buttonsRow(bag, { label: 'Start from', buttons: [['Copy layers', () => copyFrom != null && ctx.copyLayers(copyFrom)]] }),
      hint('Starting points: copy the layers of another theme, then change them.'),
      section('Text style'),
      hint('Every layer starts from this style. A single layer can override it.'),
      fontRow(bag, { label: 'Font', get: get('font'), set: set('font') }),
      choiceRow(bag, { label: 'Weight', options: WEIGHTS, get: get('weight'), set: set('weight') }),
      colourRow(bag, { label: 'Colour', controlLabel: 'Text colour', presets: FG_PRESETS, get: get('color'), set: set('color') }),
      choiceRow(bag, { label: 'Align', options: ALIGNS, get: get('align'), set: set('align') }),
      choiceRow(bag, { label: 'Shadow', options: SHADOWS, get: get('shadow'), set: set('shadow') }),
      numberRow(bag, { label: 'Line spacing', unit: '× text size', min: 1, max: 2.5, step: 0.05, get: get('line_height'), set: set('line_height') }),
      section('Slide change'),
      choiceRow(bag, { label: 'Transition', options: TRANSITIONS.map((o) => [o.value, o.label]), get: get('transition'), set: set('transition') }),
      choiceRow(bag, { label: 'Speed', options: [[150, 'Fast'], [250, 'Normal'], [500, 'Slow'], [800, 'Very slow']], get: get('transition_ms'), set: set('transition_ms') }),
      section('Background'),
      choiceRow(bag, { label: 'Background', options: [['inherit', "Use the event's background"], ['color', 'Colour'], ['gradient', 'Gradient'], ['image', 'Picture']], get: bg('mode'), set: setBg('mode', true) }),
    ];
    const mode = t().background?.mode ?? 'inherit';
    if (mode === 'inherit') out.push(hint("The background of the event or item shows behind this theme. Choose another option to give the theme a background of its own."));
    if (mode === 'color' || mode === 'gradient') {
      const gradient = mode === 'gradient';
      out.push(colourRow(bag, { label: gradient ? 'Colour 1' : 'Colour', controlLabel: gradient ? 'Background colour 1' : 'Background colour', presets: BG_PRESETS, get: bg('color'), set: setBg('color') }));
      if (gradient) {
        out.push(colourRow(bag, { label: 'Colour 2', controlLabel: 'Background colour 2', presets: BG_PRESETS, get: bg('color2'), set: setBg('color2') }));
        out.push(numberRow(bag, { label: 'Direction', unit: '°', min: 0, max: 360, step: 5, get: bg('angle'), set: setBg('angle') }));
      }
    }
    if (mode === 'image') {
      const choose = h('button', { type: 'button', class: 'btn small' }, bg('media_id')() == null ? 'Choose a picture' : 'Change picture');
      bag.add(
        listen(choose, 'click', () =>
          ctx.pickImage({ title: 'Choose a picture', selectedId: bg('media_id')() ?? null, onPick: (file) => setBg('media_id', true)(file.id) }),
        ),
      );
      out.push({ el: h('div', { class: 'prop-row' }, h('span', { class: 'prop-label' }, 'Picture'), h('div', { class: 'prop-control' }, choose)), sync() {} });
      out.push(choiceRow(bag, { label: 'Fit', options: [['cover', 'Fill (crop)'], ['contain', 'Fit inside'], ['stretch', 'Stretch']], get: bg('fit'), set: setBg('fit') }));
      out.push(numberRow(bag, { label: 'Darken', unit: '%', min: 0, max: 80, step: 5, get: bg('dim'), set: setBg('dim') }));
      if (bg('media_id')() == null) out.push(hint("Choose a picture from your media library. Until then the event's background shows."));
    }
    if (mode !== 'inherit') out.push(hint('Replaces the background of the event or item. A plain green colour is for a lower third keyed over video.'));
    return out;
  }

  function render() {
    bag.dispose();
    bag = createDisposables();
    const modes = h('div', { class: 'prop-modes', role: 'group', 'aria-label': 'Properties of' });
    for (const [mode, text] of [['layer', 'Selected layer'], ['theme', 'Whole theme']]) {
      const b = h('button', { type: 'button', class: 'btn small', 'aria-pressed': ctx.mode() === mode ? 'true' : 'false' }, text);
      bag.add(listen(b, 'click', () => ctx.setMode(mode)));
      modes.append(b);
    }
    const selection = ctx.selection().filter((id) => findLayer(ctx.working(), id));
    if (ctx.mode() === 'theme') rows = wholeTheme();
    else if (selection.length > 1) rows = manyLayers(selection);
    else if (selection.length === 1) rows = oneLayer(selection[0]);
    else rows = [hint('Click a layer on the canvas, or choose it in the Layers list. To change the whole theme, use "Whole theme".')];
    el.replaceChildren(modes, h('div', { class: 'prop-rows' }, rows.map((r) => r.el)));
  }

  return {
    el,
    render,
    /** Brings the shown values up to date without rebuilding (keeps the focus where it is). */
    sync: () => rows.forEach((r) => r.sync()),
    dispose() {
      bag.dispose();
      el.remove();
    },
  };
}
