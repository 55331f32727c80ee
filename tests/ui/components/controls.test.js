import { describe, it, expect, beforeAll, beforeEach, afterEach, vi } from 'vitest';
import { initShortcuts } from '../../../ui/js/core/shortcuts.js';
import { createSelect } from '../../../ui/js/components/select.js';
import { createTabs } from '../../../ui/js/components/tabs.js';
import { colorControl, FG_PRESETS, BG_PRESETS } from '../../../ui/js/components/color-control.js';
import { initSplitter } from '../../../ui/js/components/splitter.js';
import { openModal } from '../../../ui/js/components/modal.js';
import { el, button, field, input, textarea, errorLine, languageName, confirmDialog, COMMON_LANGS } from '../../../ui/js/components/form.js';
import { icon } from '../../../ui/js/core/icons.js';

const escape = () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
const rowsOf = () => [...document.querySelectorAll('.select-popup .row')];

beforeAll(() => initShortcuts());
afterEach(() => {
  document.body.replaceChildren();
  localStorage.clear();
});

describe('createSelect', () => {
  const OPTIONS = [
    { value: 'ml', label: 'Malayalam 1910', short: 'ML', lang: 'ml', sub: 'old orthography' },
    { value: 'ta', label: 'Tamil 1957', short: 'TA', lang: 'ta' },
    { value: 'en', label: 'World English Bible' },
    { value: 'kjv', label: 'King James' },
  ];

  function make(opts = {}) {
    const changes = [];
    const s = createSelect({ label: 'Versions', onChange: (v) => changes.push(v), ...opts });
    document.body.append(s.el);
    s.setOptions(OPTIONS);
    return { s, changes };
  }

  it('paints the chosen options in value order, with the short text and a language for one', () => {
    const { s } = make({ multi: true, max: 3, placeholder: 'None' });
    const text = s.el.querySelector('.select-text');
    expect(text.textContent).toBe('None');
    s.setValue(['en', 'missing', 'ml']);
    expect(text.textContent).toBe('World English Bible + ML');
    expect(text.hasAttribute('lang')).toBe(false);
    s.setValue(['ta']);
    expect(text.textContent).toBe('TA');
    expect(text.getAttribute('lang')).toBe('ta');
    expect(s.el.getAttribute('aria-haspopup')).toBe('listbox');
    expect(s.el.getAttribute('aria-label')).toBe('Versions');
  });

  it('opens on click with the first chosen option selected, and closes on Escape', () => {
    const { s } = make();
    s.setValue('ta');
    s.el.click();
    expect(s.el.getAttribute('aria-expanded')).toBe('true');
    const list = document.querySelector('.select-popup .listbox');
    expect(document.activeElement).toBe(list);
    expect(list.getAttribute('aria-activedescendant')).toBe(rowsOf()[1].id);
    expect(rowsOf()[0].title).toBe('Malayalam 1910: old orthography');
    escape();
    expect(document.querySelector('.select-popup')).toBeNull();
    expect(s.el.getAttribute('aria-expanded')).toBe('false');
    expect(document.activeElement).toBe(s.el);
  });

  it('single mode: choosing closes and reports, also the same option again', () => {
    const { s, changes } = make();
    s.setValue('en');
    s.el.click();
    rowsOf()[0].click();
    expect(s.value).toBe('ml');
    expect(document.querySelector('.select-popup')).toBeNull();
    s.el.click();
    rowsOf()[0].click();
    expect(changes).toEqual(['ml', 'ml']);
  });

  it('multi mode: keeps the last value, refuses beyond max, appends in the order of choosing', () => {
    const { s, changes } = make({ multi: true, max: 3 });
    s.setValue(['en']);
    s.el.click();
    rowsOf()[2].click(); // the only chosen value stays
    expect(s.value).toEqual(['en']);
    rowsOf()[1].click();
    rowsOf()[0].click();
    expect(s.value).toEqual(['en', 'ta', 'ml']);
    // Three of max 3 chosen: the fourth row looks disabled and clicking it changes nothing.
    expect(rowsOf()[3].classList.contains('disabled')).toBe(true);
    rowsOf()[3].click();
    expect(s.value).toEqual(['en', 'ta', 'ml']);
    rowsOf()[2].click();
    expect(s.value).toEqual(['ta', 'ml']);
    expect(changes).toEqual([
      ['en', 'ta'],
      ['en', 'ta', 'ml'],
      ['ta', 'ml'],
    ]);
    expect(document.querySelector('.select-popup')).not.toBeNull();
    // The value handed out is a copy.
    s.value.push('x');
    expect(s.value).toEqual(['ta', 'ml']);
  });

  it.each([
    // [what, options, value set, shown, data-value]
    ['an option whose value is empty', [{ value: '', label: 'An empty run sheet' }, ...OPTIONS], '', 'An empty run sheet', ''],
    ['a value no option has', OPTIONS, '', 'Pick one', ''],
    ['a chosen option', OPTIONS, 'kjv', 'King James', 'kjv'],
  ])('single mode shows %s before it is ever opened', (_, options, value, shown, data) => {
    const s = createSelect({ label: 'Start from', placeholder: 'Pick one' });
    document.body.append(s.el);
    s.setOptions(options);
    s.setValue(value);
    expect(s.el.querySelector('.select-text').textContent).toBe(shown);
    expect(s.el.querySelector('.select-text').classList.contains('placeholder')).toBe(shown === 'Pick one');
    expect(s.el.dataset.value).toBe(data);
    s.dispose();
  });

  it('does not open without options, nor twice', () => {
    const empty = createSelect({ label: 'Empty' });
    document.body.append(empty.el);
    empty.el.click();
    expect(document.querySelector('.select-popup')).toBeNull();
    const { s } = make();
    s.el.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
    s.el.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true, cancelable: true }));
    expect(document.querySelectorAll('.select-popup').length).toBe(1);
  });

  it('a press outside closes the popup', () => {
    const { s } = make();
    const outside = document.createElement('div');
    document.body.append(outside);
    s.el.click();
    outside.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(document.querySelector('.select-popup')).toBeNull();
  });

  it('Enter in the open list chooses the selected row', () => {
    const { s, changes } = make();
    s.el.click();
    const list = document.querySelector('.select-popup .listbox');
    list.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
    list.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    expect(changes).toEqual(['ta']);
  });
});

describe('createTabs', () => {
  function make() {
    const changes = [];
    const t = createTabs({
      label: 'Kinds',
      tabs: [
        { id: 'a', label: 'All' },
        { id: 'i', label: 'Images' },
        { id: 'v', label: 'Videos' },
      ],
      onChange: (id) => changes.push(id),
    });
    document.body.append(t.el);
    return { t, changes };
  }
  const press = (t, k) => t.el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));

  it('has roving focus: only the current tab is a tab stop', () => {
    const { t } = make();
    const tabs = [...t.el.querySelectorAll('.tab')];
    expect(t.el.getAttribute('role')).toBe('tablist');
    expect(tabs.map((b) => [b.getAttribute('role'), b.tabIndex, b.getAttribute('aria-selected')])).toEqual([
      ['tab', 0, 'true'],
      ['tab', -1, 'false'],
      ['tab', -1, 'false'],
    ]);
  });

  it.each([
    ['ArrowLeft on the first wraps to the last', 'a', 'ArrowLeft', 'v'],
    ['ArrowRight on the last wraps to the first', 'v', 'ArrowRight', 'a'],
    ['Home', 'v', 'Home', 'a'],
    ['End', 'a', 'End', 'v'],
  ])('%s', (_, from, k, to) => {
    const { t, changes } = make();
    t.select(from, { notify: false });
    press(t, k);
    expect(t.value).toBe(to);
    expect(document.activeElement).toBe(t.el.querySelector(`[data-id="${to}"]`));
    expect(changes).toEqual([to]);
  });

  it('reports only changes, ignores unknown ids and shows counts except 0', () => {
    const { t, changes } = make();
    t.select('a');
    t.select('nope');
    t.el.querySelectorAll('.tab')[1].click();
    t.select('v', { notify: false });
    expect(changes).toEqual(['i']);
    const count = t.el.querySelectorAll('.tab-count')[1];
    t.setCount('i', 12);
    expect([count.textContent, count.hidden]).toEqual(['12', false]);
    t.setCount('i', 0);
    expect([count.textContent, count.hidden]).toEqual(['', true]);
  });
});

describe('colorControl', () => {
  function make(initial = '#ffffff') {
    let value = initial;
    const set = vi.fn((hex) => {
      value = hex;
    });
    const c = colorControl(FG_PRESETS, 'Text colour', () => value, set);
    document.body.append(c.el);
    return { c, set, field: c.el.querySelector('input.hex'), get: () => value };
  }
  const type = (f, text) => {
    f.value = text;
    f.dispatchEvent(new Event('input', { bubbles: true }));
  };

  it('labels swatches and the field for screen readers', () => {
    const { c, field } = make();
    const swatches = [...c.el.querySelectorAll('button.swatch')];
    expect(swatches.map((s) => s.getAttribute('aria-label'))).toEqual(FG_PRESETS.map(([, n]) => `Text colour: ${n}`));
    expect(swatches[0].title).toBe('White');
    expect(field.getAttribute('aria-label')).toBe('Text colour hex value');
    expect(field.maxLength).toBe(7);
  });

  it.each([
    ['#ABCDEF', '#abcdef', false],
    ['#abc', null, true],
    ['ffe066', null, true],
    ['#12345g', null, true],
  ])('typing %s applies %s', (text, applied, invalid) => {
    const { set, field } = make();
    type(field, text);
    expect(set.mock.calls.map(([v]) => v)).toEqual(applied ? [applied] : []);
    expect(field.classList.contains('invalid')).toBe(invalid);
  });

  it('sync presses the swatch with exactly that value but never overwrites a focused field', () => {
    const { c, field, set } = make('#ffe066');
    const pressedNames = () => [...c.el.querySelectorAll('.swatch[aria-pressed="true"]')].map((s) => s.title);
    expect(pressedNames()).toEqual(['Yellow']);
    expect(field.value).toBe('#ffe066');
    c.el.querySelectorAll('.swatch')[4].click();
    expect(set).toHaveBeenLastCalledWith('#000000');
    expect(pressedNames()).toEqual(['Black']);
    field.focus();
    type(field, '#12');
    c.sync();
    expect(field.value).toBe('#12');
    expect(BG_PRESETS.map(([h]) => h)).toContain('#00b140');
  });
});

describe('initSplitter', () => {
  function make(opts = {}) {
    const container = document.createElement('div');
    const handle = document.createElement('div');
    container.append(document.createElement('div'), handle, document.createElement('div'));
    document.body.append(container);
    let size = 300;
    initSplitter(handle, { container, variable: '--w-list', min: 220, max: 600, storageKey: 'w-list', measure: () => size, ...opts });
    const press = (k, shiftKey = false) => {
      const e = new KeyboardEvent('keydown', { key: k, shiftKey, bubbles: true, cancelable: true });
      handle.dispatchEvent(e);
      size = parseInt(container.style.getPropertyValue('--w-list'), 10) || size;
      return e;
    };
    return { container, handle, press, value: () => container.style.getPropertyValue('--w-list') };
  }

  it('is a focusable separator', () => {
    const { handle } = make();
    expect([handle.getAttribute('role'), handle.getAttribute('aria-orientation'), handle.tabIndex]).toEqual(['separator', 'vertical', 0]);
    const { handle: y } = make({ axis: 'y' });
    expect(y.getAttribute('aria-orientation')).toBe('horizontal');
  });

  it.each([
    ['a stored size', '340', '340px'],
    ['a stored size above max (limited)', '900', '600px'],
    ['a zero (ignored)', '0', ''],
    ['text (ignored)', 'wide', ''],
  ])('applies %s at start', (_, stored, expected) => {
    localStorage.setItem('w-list', stored);
    expect(make().value()).toBe(expected);
  });

  it.each([
    ['ArrowRight grows by 16', 'ArrowRight', false, {}, '316px'],
    ['Shift+ArrowRight grows by 48', 'ArrowRight', true, {}, '348px'],
    ['ArrowLeft shrinks', 'ArrowLeft', false, {}, '284px'],
    ['inverted ArrowLeft grows', 'ArrowLeft', false, { invert: true }, '316px'],
    ['axis y ArrowDown grows', 'ArrowDown', false, { axis: 'y' }, '316px'],
    ['a max below min applies min', 'ArrowLeft', true, { max: () => 100 }, '220px'],
  ])('%s and stores it', (_, k, shift, opts, expected) => {
    const { press, value } = make(opts);
    expect(press(k, shift).defaultPrevented).toBe(true);
    expect(value()).toBe(expected);
    expect(localStorage.getItem('w-list')).toBe(String(parseInt(expected, 10)));
  });
});

describe('openModal', () => {
  it('builds a labelled dialog, focuses its first control and closes on Escape unless refused', () => {
    const opener = document.body.appendChild(document.createElement('button'));
    opener.focus();
    const closed = vi.fn();
    let allow = false;
    const close = openModal({
      title: 'Edit clock',
      build: (body) => body.append(input('t', 'x')),
      actions: [
        { label: 'Delete', danger: true, left: true, onClick: (c) => c() },
        { label: 'Save', primary: true, onClick: (c) => c() },
      ],
      canClose: () => allow,
      onClose: closed,
    });
    const box = document.querySelector('.modal-backdrop > .modal');
    expect([box.getAttribute('role'), box.getAttribute('aria-modal'), box.getAttribute('aria-label')]).toEqual(['dialog', 'true', 'Edit clock']);
    expect(document.activeElement).toBe(document.getElementById('t'));
    const buttons = [...box.querySelectorAll('.modal-actions .btn')];
    expect(buttons.map((b) => b.className)).toEqual(['btn danger left left-end', 'btn primary']);
    escape();
    expect(document.querySelector('.modal-backdrop')).not.toBeNull();
    allow = true;
    escape();
    expect(document.querySelector('.modal-backdrop')).toBeNull();
    expect(closed).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(opener);
    close(); // closing twice does nothing more
    expect(closed).toHaveBeenCalledTimes(1);
  });

  it('Enter in a text input calls onEnter instead of its default', () => {
    const onEnter = vi.fn();
    openModal({ title: 'x', build: (b) => b.append(input('f', '')), actions: [], onEnter });
    const e = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    document.getElementById('f').dispatchEvent(e);
    expect(onEnter).toHaveBeenCalledTimes(1);
    expect(e.defaultPrevented).toBe(true);
  });

  it.each([
    ['Cancel', false, 0],
    ['Delete', true, 1],
    ['Escape', false, null],
  ])('confirmDialog: %s gives %s', async (_, expected, index) => {
    const answer = confirmDialog({ openModal, title: 'Delete song', build: (b) => b.append('Delete it?'), confirmLabel: 'Delete' });
    const buttons = [...document.querySelectorAll('.modal-actions .btn')];
    expect(buttons.map((b) => [b.textContent, b.className])).toEqual([
      ['Cancel', 'btn'],
      ['Delete', 'btn danger'],
    ]);
    expect(document.activeElement).toBe(buttons[0]);
    if (index === null) escape();
    else buttons[index].click();
    await expect(answer).resolves.toBe(expected);
  });
});

describe('form helpers', () => {
  it('build elements with text, never markup', () => {
    const node = el('div', 'x', '<b>bold</b>');
    expect(node.querySelector('b')).toBeNull();
    expect(node.textContent).toBe('<b>bold</b>');
    expect(el('span', '', undefined).className).toBe('');
    const clicked = vi.fn();
    const b = button('Go', 'btn', clicked, 'Tip');
    b.click();
    expect([b.type, b.title, clicked.mock.calls.length]).toEqual(['button', 'Tip', 1]);
    const box = input('id1', null, 'hint');
    expect([box.id, box.value, box.placeholder, box.getAttribute('autocomplete'), box.getAttribute('spellcheck')]).toEqual([
      'id1',
      '',
      'hint',
      'off',
      'false',
    ]);
    const f = field('Title', 'id1', box);
    expect(f.querySelector('label').htmlFor).toBe('id1');
    expect(textarea('lyrics', 'a').className).toBe('textarea lyrics');
    expect(errorLine().getAttribute('role')).toBe('alert');
  });

  it('names every offered language in English and falls back to the code', async () => {
    const { MORE_LANGS } = await import('../../../ui/js/components/language-select.js');
    for (const code of [...COMMON_LANGS, ...MORE_LANGS]) expect(languageName(code), code).not.toBe(code);
    expect(languageName('ml')).toBe('Malayalam');
    expect(languageName('gu')).toBe('Gujarati');
    expect(languageName('not a tag!')).toBe('not a tag!');
    expect(languageName('qqq')).toBe('qqq');
  });
});

describe('icon', () => {
  it('draws the named shapes in a stroked 24-unit svg', () => {
    const svg = icon('play', 20);
    const attrs = ['viewBox', 'width', 'height', 'fill', 'stroke', 'stroke-width', 'stroke-linecap', 'stroke-linejoin', 'aria-hidden', 'class'];
    expect(attrs.map((a) => svg.getAttribute(a))).toEqual(['0 0 24 24', '20', '20', 'none', 'currentColor', '2', 'round', 'round', 'true', 'icon']);
    expect(svg.firstElementChild.tagName.toLowerCase()).toBe('polygon');
  });

  it.each(['no-such-icon', 'constructor', 'toString'])('an unknown name (%s) gives an empty icon', (name) => {
    const svg = icon(name);
    expect(svg.childElementCount).toBe(0);
    expect(svg.getAttribute('width')).toBe('16');
  });

  it.each([
    'play', 'pause', 'volume-2', 'volume-1', 'volume-x', 'repeat', 'layout-grid', 'list', 'music', 'eye', 'eye-off', 'lock',
    'unlock', 'type', 'heading', 'image', 'square', 'circle', 'triangle', 'minus', 'arrow-right', 'folder', 'clock', 'timer',
    'skip-forward', 'book', 'languages', 'chevron-right', 'chevron-down',
  ])('has shapes for %s', (name) => {
    expect(icon(name).childElementCount).toBeGreaterThan(0);
  });
});
