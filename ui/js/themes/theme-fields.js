// The rows of the theme editor's properties panel: a label and one control each. A control
// reads its value through `get` and writes through `set`; `sync()` brings it up to date
// after the value changed elsewhere (a drag on the canvas, undo), never while it is typed in.
import { h, listen } from '../core/dom.js';
import { colorControl } from '../components/color-control.js';
import { createFontSelect } from '../components/font-select.js';
import { createSelect } from '../components/select.js';
import { loadSystemFonts } from '../core/fonts.js';

const round2 = (n) => Math.round(n * 100) / 100;
let fieldCount = 0; // gives each control a unique id for its label

function row(label, control, extra = null) {
  const id = `tf${(fieldCount += 1)}`;
  control.id = id;
  return h('div', { class: 'prop-row' }, h('label', { class: 'prop-label', for: id }, label), h('div', { class: 'prop-control' }, control, extra));
}

// A row whose control labels itself (a group of buttons, a drawn dropdown): the label is text
// beside it rather than a <label> bound to one element.
const labelledRow = (label, controls, className = null) =>
  h('div', { class: 'prop-row' }, h('span', { class: 'prop-label' }, label), h('div', { class: ['prop-control', className] }, controls));

/** The value a typed number becomes: rounded to its step, clamped, two decimals; null if not a number. */
export function readNumber(text, { min, max, step }) {
  const n = Number(String(text).trim().replace(',', '.'));
  if (String(text).trim() === '' || !Number.isFinite(n)) return null;
  const stepped = Math.round((n - min) / step) * step + min;
  return round2(Math.min(max, Math.max(min, stepped)));
}

export function numberRow(bag, { label, unit = '', min, max, step = 1, get, set }) {
  const input = h('input', { type: 'text', class: 'input prop-number', inputmode: 'decimal', autocomplete: 'off' });
  const show = () => {
    input.value = String(get() ?? '');
  };
  const commit = (value) => {
    if (value === null) return show(); // not a number: the old value stays
    input.value = String(value);
    if (value !== get()) set(value);
  };
  bag.add(listen(input, 'change', () => commit(readNumber(input.value, { min, max, step }))));
  bag.add(
    listen(input, 'keydown', (e) => {
      const d = { ArrowUp: 1, ArrowDown: -1 }[e.key];
      if (!d) return;
      e.preventDefault();
      const base = readNumber(input.value, { min, max, step }) ?? Number(get()) ?? min;
      commit(readNumber(String(base + d * step * (e.shiftKey ? 5 : 1)), { min, max, step }));
    }),
  );
  show();
  return { el: row(label, input, unit ? h('span', { class: 'prop-unit' }, unit) : null), sync: () => document.activeElement !== input && show() };
}

/**
 * options: [[value, label], …]; values may be strings, numbers, booleans or null, so the
 * drawn dropdown carries each one's place in the list and the row maps it back.
 */
export function choiceRow(bag, { label, options, get, set }) {
  const select = bag.add(
    createSelect({
      label,
      onChange: (index) => {
        const chosen = options[Number(index)];
        if (chosen && chosen[0] !== get()) set(chosen[0]);
      },
    }),
  );
  select.el.classList.add('prop-select');
  select.setOptions(options.map(([, text], i) => ({ value: String(i), label: text })));
  const show = () => {
    const i = options.findIndex(([v]) => v === get());
    select.setValue(String(Math.max(0, i)));
  };
  show();
  return { el: labelledRow(label, select.el), sync: show, control: select.el };
}

export function textRow(bag, { label, get, set, multiline = false, maxLength = 500, placeholder = '', onChangeOnly = false }) {
  const input = multiline
    ? h('textarea', { class: 'input prop-text', rows: 3, maxlength: maxLength, placeholder })
    : h('input', { type: 'text', class: 'input prop-text', maxlength: maxLength, placeholder, autocomplete: 'off' });
  const show = () => {
    input.value = get() ?? '';
  };
  bag.add(listen(input, onChangeOnly ? 'change' : 'input', () => set(input.value)));
  if (onChangeOnly) bag.add(listen(input, 'change', show));
  show();
  return { el: row(label, input), sync: () => document.activeElement !== input && show() };
}

/** A row of buttons: [[text, onClick, title?, pressed?()], …]. */
export function buttonsRow(bag, { label, buttons, even = false }) {
  const list = buttons.map(([text, onClick, title, pressed]) => {
    const b = h('button', { type: 'button', class: 'btn small', title: title ?? null }, text);
    bag.add(listen(b, 'click', onClick));
    return { b, pressed };
  });
  const sync = () => {
    for (const { b, pressed } of list) if (pressed) b.setAttribute('aria-pressed', pressed() ? 'true' : 'false');
  };
  sync();
  // `even`: a set of choices laid out in equal columns, so a wrapped set reads as a grid.
  const group = h('div', { class: ['prop-buttons', even && 'even'], role: 'group', 'aria-label': label }, list.map((x) => x.b));
  return { el: labelledRow(label, group), sync };
}

/**
 * Preset swatches and a hex field. `controlLabel` names the swatches and the field for screen
 * readers where the row's own label is not enough ("Colour" appears twice on a page); `clear`
 * adds a button that stores null ("Same as theme", "None"), shown pressed while nothing is set.
 */
export function colourRow(bag, { label, controlLabel = label, presets, get, set, clear = null }) {
  const control = bag.add(colorControl(presets, controlLabel, get, set));
  let reset = null;
  if (clear) {
    reset = h('button', { type: 'button', class: 'btn small prop-clear' }, clear);
    bag.add(listen(reset, 'click', () => get() != null && set(null)));
  }
  const sync = () => {
    control.sync();
    reset?.setAttribute('aria-pressed', get() == null ? 'true' : 'false');
  };
  sync();
  return { el: labelledRow(label, [control.el, reset], 'prop-colour'), sync };
}

/** The font picker; with `inherit` its "Same as theme" choice stores null. */
export function fontRow(bag, { label, script = null, inherit = false, get, set }) {
  const picker = bag.add(
    createFontSelect({
      label,
      installedFonts: loadSystemFonts,
      script,
      inherit,
      onChange: (value) => set(value === '' ? null : value),
    }),
  );
  const sync = () => picker.setValue(get() ?? '');
  sync();
  return { el: labelledRow(label, picker.el), sync };
}

export const hint = (text) => ({ el: h('p', { class: 'prop-hint' }, text), sync() {} });
export const section = (text) => ({ el: h('h3', { class: 'prop-section' }, text), sync() {} });
