import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

// The installed list is held back until a test lets it arrive.
let arrive;
let pending;
const installedFonts = vi.fn(() => (pending = new Promise((resolve) => (arrive = resolve))));

const { initShortcuts } = await import('../../../ui/js/core/shortcuts.js');
const { createFontSelect, DEFAULT_FONT_LABEL } = await import('../../../ui/js/components/font-select.js');

const INSTALLED = [
  { name: 'DejaVu Sans', scripts: ['latin'] },
  { name: 'Manjari', scripts: ['ml'] },
  { name: 'Noto Serif', scripts: ['latin', 'ml', 'ta'] },
];

let pickers;
beforeAll(() => initShortcuts());
beforeEach(() => {
  pickers = [];
});
afterEach(() => {
  for (const p of pickers) p.dispose();
  document.body.replaceChildren();
});

function make(options) {
  const onChange = vi.fn();
  const picker = createFontSelect({ label: 'Font', installedFonts, onChange, ...options });
  pickers.push(picker);
  document.body.append(picker.el);
  return { picker, onChange };
}

const button = (picker) => picker.el.querySelector('.select-btn');
const shown = (picker) => picker.el.querySelector('.select-text').textContent;
const hint = (picker) => picker.el.querySelector('.font-select-hint');
function choices(picker) {
  button(picker).click();
  const rows = [...document.querySelectorAll('.select-popup .row')].map((r) => r.textContent);
  button(picker).click();
  return rows;
}
// Resolves after the picker has taken the list: its handler was attached first.
async function fontsArrive(list = INSTALLED) {
  arrive(list);
  await pending;
}

describe('createFontSelect: what it offers', () => {
  it.each([
    ['a theme font: every family', { script: null, inherit: false }, [DEFAULT_FONT_LABEL, 'DejaVu Sans', 'Manjari', 'Noto Serif']],
    ['a layer font: "Same as theme" first', { script: null, inherit: true }, ['Same as theme', DEFAULT_FONT_LABEL, 'DejaVu Sans', 'Manjari', 'Noto Serif']],
    ['a Malayalam font: only families that draw it', { script: 'ml', inherit: true }, ['Same as theme', DEFAULT_FONT_LABEL, 'Manjari', 'Noto Serif']],
    ['a script no family draws', { script: 'si', inherit: false }, [DEFAULT_FONT_LABEL]],
  ])('%s', async (_, options, expected) => {
    const { picker } = make(options);
    // Until the list has arrived only the fixed choices exist.
    expect(choices(picker)).toEqual(expected.filter((label) => label === 'Same as theme' || label === DEFAULT_FONT_LABEL));
    await fontsArrive();
    expect(choices(picker)).toEqual(expected);
  });

  it.each([
    ['an installed family that cannot draw the script', 'DejaVu Sans', 'DejaVu Sans', 'DejaVu Sans (may lack this language)', false],
    ['a family missing on this computer', 'Gentium', 'Gentium', 'Gentium (not installed)', true],
    ['an installed family that draws it', 'Manjari', 'Manjari', 'Manjari', false],
  ])('keeps a current value that is %s, labelled for what it is', async (_, value, loading, arrived, warns) => {
    const { picker } = make({ script: 'ml' });
    picker.setValue(value);
    expect(shown(picker)).toBe(loading);
    expect(choices(picker).at(-1)).toBe(loading);
    expect(hint(picker).hidden).toBe(true); // nothing is known to be missing yet
    await fontsArrive();
    expect(shown(picker)).toBe(arrived);
    expect(choices(picker).filter((label) => label.startsWith(value))).toEqual([arrived]);
    expect(hint(picker).hidden).toBe(!warns);
    expect(hint(picker).textContent).toBe(warns ? `"${value}" is not installed on this computer, so the bundled font is used instead.` : '');
  });

  it.each([
    ['sans', DEFAULT_FONT_LABEL, 'sans'],
    ['serif', DEFAULT_FONT_LABEL, 'sans'],
    ['', 'Same as theme', ''],
    [null, 'Same as theme', ''],
  ])('setValue(%j) shows %s and never warns', async (value, label, current) => {
    const { picker, onChange } = make({ inherit: true });
    await fontsArrive();
    picker.setValue(value);
    expect(shown(picker)).toBe(label);
    expect(picker.value).toBe(current);
    expect(choices(picker)).toEqual(['Same as theme', DEFAULT_FONT_LABEL, ...INSTALLED.map((f) => f.name)]);
    expect(hint(picker).hidden).toBe(true);
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe('createFontSelect: choosing', () => {
  const choose = (picker, label) => {
    button(picker).click();
    [...document.querySelectorAll('.select-popup .row')].find((r) => r.textContent === label).click();
  };

  it('reports the chosen family, the empty value for "Same as theme", and nothing for the current choice', async () => {
    const { picker, onChange } = make({ inherit: true });
    picker.setValue('Gentium');
    await fontsArrive();
    choose(picker, 'Manjari');
    choose(picker, 'Manjari');
    choose(picker, 'Same as theme');
    expect(onChange.mock.calls).toEqual([['Manjari'], ['']]);
    // The missing family was only kept while it was the current value.
    expect(choices(picker)).not.toContain('Gentium (not installed)');
    expect(hint(picker).hidden).toBe(true);
  });

  it('ignores a list that arrives after dispose()', async () => {
    const { picker } = make({});
    picker.setValue('Gentium');
    const text = picker.el.querySelector('.select-text');
    picker.dispose();
    await fontsArrive();
    expect(picker.el.isConnected).toBe(false);
    expect(text.textContent).toBe('Gentium');
    expect(hint(picker).hidden).toBe(true);
  });
});
