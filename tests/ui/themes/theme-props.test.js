// The colour and font rows of the theme editor's properties panel, driven through the panel
// with a small editor context: each edit is applied to a working copy and the panel is synced
// or rebuilt the way the editor does it.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { bridge } from '../fake-api.js';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const FONTS = [
  { name: 'Manjari', scripts: ['ml'] },
  { name: 'DejaVu Sans', scripts: ['latin'] },
];
bridge.handle('list_system_fonts', FONTS);

const { initShortcuts } = await import('../../../ui/js/core/shortcuts.js');
const { createThemeProps } = await import('../../../ui/js/themes/theme-props.js');
const { BG_PRESETS, FG_PRESETS } = await import('../../../ui/js/components/color-control.js');
const { DEFAULT_FONT_LABEL } = await import('../../../ui/js/components/font-select.js');
const { loadSystemFonts } = await import('../../../ui/js/core/fonts.js');
const { findLayer, startingLayer } = await import('../../../ui/js/themes/theme-model.js');
const { FALLBACK_THEME } = await import('../../../ui/js/stage/index.js');

let props;
let working;

// Opens the panel on a layer (or the whole theme) and waits until its font pickers have the
// installed list: they asked for it before this wait, so they have it when it returns.
async function open({ layer = null, mode = 'layer', tab = null, theme = {} }) {
  working = { ...structuredClone(FALLBACK_THEME), ...theme };
  if (layer) working.layers.push(layer);
  const after = ({ rebuild = false } = {}) => (rebuild ? props.render() : props.sync());
  props = createThemeProps({
    ctx: {
      working: () => working,
      selection: () => (layer ? [layer.id] : []),
      mode: () => mode,
      setMode: () => {},
      listName: (l) => l.name || l.kind,
      name: () => 'Test',
      rename: () => {},
      editLayer: (id, fn, opts) => {
        fn(findLayer(working, id).layer);
        after(opts);
      },
      editTheme: (fn, opts) => {
        fn(working);
        after(opts);
      },
      otherThemes: () => [],
      pickImage: vi.fn(),
    },
  });
  document.body.append(props.el);
  props.render();
  if (tab) [...props.el.querySelectorAll('.prop-tabs [role="tab"]')].find((t) => t.textContent === tab).click();
  await loadSystemFonts();
}

// The row whose label reads `label`; the second of two rows of that name with `nth` 1.
function row(label, nth = 0) {
  const rows = [...props.el.querySelectorAll('.prop-row')].filter((r) => r.querySelector('.prop-label').textContent === label);
  expect(rows.length, label).toBeGreaterThan(nth);
  return rows[nth];
}

beforeAll(() => initShortcuts());
afterEach(() => {
  props.dispose();
  document.body.replaceChildren();
});

const textLayer = () => startingLayer('x1', 'text');
const shape = (extra) => ({ ...startingLayer('x1', 'shape'), ...extra });
const picture = () => startingLayer('x1', 'image');

describe('colour rows', () => {
  // [where, how to open it, row label (and which of that name), control label, presets, clear button, the stored value]
  const CASES = [
    ['a text layer', { layer: textLayer(), tab: 'Style' }, ['Colour'], 'Text colour', FG_PRESETS, 'Same as theme', () => working.layers.at(-1).color],
    ['a solid shape', { layer: shape({ fill_mode: 'solid' }), tab: 'Look' }, ['Colour'], 'Fill colour', BG_PRESETS, null, () => working.layers.at(-1).fill],
    ['a gradient shape, first colour', { layer: shape({ fill_mode: 'gradient' }), tab: 'Look' }, ['Colour 1'], 'Fill colour 1', BG_PRESETS, null, () => working.layers.at(-1).fill],
    ['a gradient shape, second colour', { layer: shape({ fill_mode: 'gradient' }), tab: 'Look' }, ['Colour 2'], 'Fill colour 2', BG_PRESETS, null, () => working.layers.at(-1).fill2],
    ['a picture border', { layer: picture(), tab: 'Border' }, ['Border colour'], 'Border colour', BG_PRESETS, 'None', () => working.layers.at(-1).border_color],
    ['the whole theme text', { mode: 'theme', theme: { background: { mode: 'color', color: '#000000' } } }, ['Colour', 0], 'Text colour', FG_PRESETS, null, () => working.color],
    ['the theme background', { mode: 'theme', theme: { background: { mode: 'color', color: '#000000' } } }, ['Colour', 1], 'Background colour', BG_PRESETS, null, () => working.background.color],
    ['a gradient background, second colour', { mode: 'theme', theme: { background: { mode: 'gradient', color: '#000000', color2: '#ffffff' } } }, ['Colour 2'], 'Background colour 2', BG_PRESETS, null, () => working.background.color2],
  ];

  const swatches = (r) => [...r.querySelectorAll('button.swatch')];
  const pressed = (r) => swatches(r).filter((s) => s.getAttribute('aria-pressed') === 'true').map((s) => s.title);
  const type = (field, text) => {
    field.value = text;
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };

  it.each(CASES)('%s: swatches of its presets and a hex field write the colour', async (_, how, [label, nth], controlLabel, presets, __, stored) => {
    await open(how);
    const r = row(label, nth);
    expect(swatches(r).map((s) => s.getAttribute('aria-label'))).toEqual(presets.map(([, name]) => `${controlLabel}: ${name}`));
    const [hex, name] = presets[1];
    swatches(r)[1].click();
    expect(stored()).toBe(hex);
    expect(pressed(row(label, nth))).toEqual([name]);
    const field = r.querySelector('input.hex');
    field.focus();
    type(field, '#12AB9F');
    expect(stored()).toBe('#12ab9f');
    expect(pressed(row(label, nth))).toEqual([]);
  });

  it.each(CASES)('%s: the button that goes back to no colour', async (_, how, [label, nth], __, presets, clear, stored) => {
    await open(how);
    const r = row(label, nth);
    const button = [...r.querySelectorAll('button:not(.swatch)')].find((b) => b.textContent === clear);
    if (!clear) {
      expect(r.querySelectorAll('button:not(.swatch)')).toHaveLength(0);
      return;
    }
    swatches(r)[0].click();
    expect(button.getAttribute('aria-pressed')).toBe('false');
    button.click();
    expect(stored()).toBeNull();
    expect(button.getAttribute('aria-pressed')).toBe('true');
    expect(pressed(r)).toEqual([]);
    expect(r.querySelector('input.hex').value).toBe('');
    swatches(r)[2].click();
    expect(stored()).toBe(presets[2][0]);
    expect(button.getAttribute('aria-pressed')).toBe('false');
  });

  it('shows a colour set elsewhere (undo, another view) on the next sync', async () => {
    await open({ layer: textLayer(), tab: 'Style' });
    working.layers.at(-1).color = '#d0d0d0';
    props.sync();
    expect(pressed(row('Colour'))).toEqual(['Light grey']);
    expect(row('Colour').querySelector('input.hex').value).toBe('#d0d0d0');
  });
});

describe('font rows', () => {
  const choices = (r) => {
    const button = r.querySelector('.select-btn');
    button.click();
    const rows = [...document.querySelectorAll('.select-popup .row')].map((x) => x.textContent);
    button.click();
    return rows;
  };
  const choose = (r, label) => {
    r.querySelector('.select-btn').click();
    const target = [...document.querySelectorAll('.select-popup .row')].find((x) => x.textContent === label);
    expect(target, label).toBeDefined();
    target.click();
  };
  const shown = (r) => r.querySelector('.select-text').textContent;

  it.each([
    // [where, how to open it, stored font, what the picker shows, choice, stored after it]
    ['a layer following the theme', { layer: textLayer(), tab: 'Style' }, null, 'Same as theme', 'Manjari', 'Manjari'],
    ['a layer with its own font', { layer: { ...textLayer(), font: 'Manjari' }, tab: 'Style' }, 'Manjari', 'Manjari', 'Same as theme', null],
    ['the whole theme', { mode: 'theme' }, 'sans', DEFAULT_FONT_LABEL, 'DejaVu Sans', 'DejaVu Sans'],
    ['an older theme', { mode: 'theme', theme: { font: 'serif' } }, 'serif', DEFAULT_FONT_LABEL, 'Manjari', 'Manjari'],
  ])('%s: shows the stored font and stores the choice', async (_, how, before, label, choice, after) => {
    await open(how);
    const stored = () => (how.layer ? working.layers.at(-1).font : working.font);
    expect(stored()).toBe(before);
    expect(shown(row('Font'))).toBe(label);
    choose(row('Font'), choice);
    expect(stored()).toBe(after);
  });

  it.each([
    ['a layer offers "Same as theme"', { layer: textLayer(), tab: 'Style' }, ['Same as theme', DEFAULT_FONT_LABEL, 'Manjari', 'DejaVu Sans']],
    ['the whole theme does not', { mode: 'theme' }, [DEFAULT_FONT_LABEL, 'Manjari', 'DejaVu Sans']],
  ])('%s, and every installed family', async (_, how, expected) => {
    await open(how);
    expect(choices(row('Font'))).toEqual(expected);
  });

  it('warns about a theme font this computer does not have, and follows a change made elsewhere', async () => {
    await open({ mode: 'theme', theme: { font: 'Gentium' } });
    const hint = row('Font').querySelector('.font-select-hint');
    expect(hint.hidden).toBe(false);
    expect(hint.textContent).toBe('"Gentium" is not installed on this computer, so the bundled font is used instead.');
    expect(shown(row('Font'))).toBe('Gentium (not installed)');
    working.font = 'DejaVu Sans';
    props.sync();
    expect(shown(row('Font'))).toBe('DejaVu Sans');
    expect(hint.hidden).toBe(true);
  });
});

describe('choice rows', () => {
  // The drawn dropdown of a row: what it shows, and a pick of one of its rows by label.
  const shownChoice = (r) => r.querySelector('.select-btn .select-text').textContent;
  const pick = (r, label) => {
    r.querySelector('.select-btn').click();
    const target = [...document.querySelectorAll('.select-popup .row')].find((x) => x.textContent === label);
    expect(target, label).toBeDefined();
    target.click();
  };
  const layerValue = (key) => () => working.layers.at(-1)[key];

  it.each([
    // [what, how to open, row label, choice, the stored value read back, stored after the pick]
    ['a number', { layer: textLayer(), tab: 'Style' }, 'Weight', 'Bold', layerValue('weight'), 700],
    ['"Same as theme" as null', { layer: { ...textLayer(), weight: 700 }, tab: 'Style' }, 'Weight', 'Same as theme', layerValue('weight'), null],
    ['a boolean', { layer: { ...textLayer(), size_mode: 'fixed', shrink: true }, tab: 'Style' }, 'Long text', 'Keep the size (may overflow)', layerValue('shrink'), false],
    ['a word that rebuilds the panel', { layer: textLayer(), tab: 'Style' }, 'Size', 'Fixed size', layerValue('size_mode'), 'fixed'],
    ["the whole theme's speed", { mode: 'theme' }, 'Speed', 'Slow', () => working.transition_ms, 500],
    ["the slides a copyright line shows on", { layer: startingLayer('x1', 'copyright') }, 'Shows on', 'Every slide', layerValue('copyright_on'), 'every'],
  ])('stores %s picked in the drawn dropdown', async (_, how, label, choice, stored, after) => {
    await open(how);
    pick(row(label), choice);
    expect(stored()).toBe(after);
    expect(shownChoice(row(label))).toBe(choice);
    expect(document.querySelector('.select-popup')).toBeNull();
  });

  it('shows a value changed elsewhere on the next sync', async () => {
    await open({ layer: textLayer(), tab: 'Style' });
    working.layers.at(-1).align = 'right';
    props.sync();
    expect(shownChoice(row('Align'))).toBe('Right');
  });

  it.each([
    ['the whole theme', { mode: 'theme' }, [null]],
    ['a text layer', { layer: textLayer() }, ['Content', 'Style', 'Position']],
    ['a group', { layer: startingLayer('x1', 'group') }, ['Layout', 'Style', 'Position']],
    ['a picture', { layer: picture() }, ['Image', 'Position', 'Border']],
    ['a shape', { layer: shape({ shape: 'rectangle' }) }, ['Look', 'Position']],
  ])('%s has no native dropdown on any tab', async (_, how, tabs) => {
    let drawn = 0;
    for (const tab of tabs) {
      await open({ ...how, tab });
      expect(props.el.querySelector('select'), tab ?? 'theme').toBeNull();
      drawn += props.el.querySelectorAll('.select-btn').length;
      props.dispose();
      document.body.replaceChildren();
    }
    props = { dispose() {} };
    expect(drawn).toBeGreaterThan(0);
  });
});

describe('the layer name', () => {
  it('is trimmed before it is cut, so spaces around a long name do not use up its length', async () => {
    await open({ layer: textLayer(), tab: 'Content' });
    const field = row('Name').querySelector('input');
    const typed = `  ${'n'.repeat(44)}  `;
    // The field itself must take what is typed; the limit is applied to the trimmed name.
    expect(field.maxLength === -1 || field.maxLength >= typed.length).toBe(true);
    field.value = typed;
    field.dispatchEvent(new Event('change', { bubbles: true }));
    expect(working.layers.at(-1).name).toBe('n'.repeat(40));
    expect(row('Name').querySelector('input').value).toBe('n'.repeat(40));
  });
});
