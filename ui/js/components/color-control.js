// A colour control: preset swatches and a hex field. No native colour input, so it looks the
// same everywhere.
import { createDisposables, h, listen } from '../core/dom.js';

export const FG_PRESETS = [
  ['#ffffff', 'White'],
  ['#ffe066', 'Yellow'],
  ['#d0d0d0', 'Light grey'],
  ['#111111', 'Near black'],
  ['#000000', 'Black'],
];

export const BG_PRESETS = [
  ['#000000', 'Black'],
  ['#0b1d3a', 'Navy'],
  ['#0f2a1a', 'Forest'],
  ['#ffffff', 'White'],
  ['#00b140', 'Chroma green'],
  ['#0047bb', 'Chroma blue'],
];

const HEX = /^#[0-9a-fA-F]{6}$/;

export function colorControl(presets, label, get, set) {
  const el = h('div', { class: 'color-control' });
  const bag = createDisposables();
  const swatches = presets.map(([hex, name]) => {
    const b = h('button', {
      type: 'button',
      class: 'swatch',
      style: { background: hex },
      title: name,
      'aria-label': `${label}: ${name}`,
      'aria-pressed': 'false',
      dataset: { hex },
    });
    bag.add(
      listen(b, 'click', () => {
        set(hex);
        sync();
      }),
    );
    el.append(b);
    return b;
  });
  const hexField = h('input', {
    type: 'text',
    class: 'input hex',
    maxlength: 7,
    spellcheck: 'false',
    autocomplete: 'off',
    'aria-label': `${label} hex value`,
  });
  const onInput = () => {
    const text = hexField.value.trim();
    if (HEX.test(text)) {
      hexField.classList.remove('invalid');
      set(text.toLowerCase());
      for (const b of swatches) b.setAttribute('aria-pressed', b.dataset.hex === text.toLowerCase() ? 'true' : 'false');
    } else {
      hexField.classList.add('invalid');
    }
  };
  bag.add(listen(hexField, 'input', onInput));
  el.append(hexField);

  function sync() {
    const value = get();
    for (const b of swatches) b.setAttribute('aria-pressed', b.dataset.hex === value ? 'true' : 'false');
    // Never overwrite what the operator is typing.
    if (document.activeElement !== hexField) {
      hexField.value = value ?? '';
      hexField.classList.remove('invalid');
    }
  }

  sync();
  return {
    el,
    sync,
    /** Removes the control with every listener it added. */
    dispose() {
      bag.dispose();
      el.remove();
    },
  };
}
