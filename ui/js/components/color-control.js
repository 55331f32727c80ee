// A colour control: preset swatches and a hex field. No native colour input, so it looks the
// same everywhere.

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
  const el = document.createElement('div');
  el.className = 'color-control';
  const swatches = presets.map(([hex, name]) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'swatch';
    b.style.background = hex;
    b.title = name;
    b.setAttribute('aria-label', `${label}: ${name}`);
    b.setAttribute('aria-pressed', 'false');
    b.dataset.hex = hex;
    b.addEventListener('click', () => {
      set(hex);
      sync();
    });
    el.append(b);
    return b;
  });
  const hexField = document.createElement('input');
  hexField.type = 'text';
  hexField.className = 'input hex';
  hexField.maxLength = 7;
  hexField.spellcheck = false;
  hexField.setAttribute('spellcheck', 'false');
  hexField.autocomplete = 'off';
  hexField.setAttribute('aria-label', `${label} hex value`);
  hexField.addEventListener('input', () => {
    const text = hexField.value.trim();
    if (HEX.test(text)) {
      hexField.classList.remove('invalid');
      set(text.toLowerCase());
      for (const b of swatches) b.setAttribute('aria-pressed', b.dataset.hex === text.toLowerCase() ? 'true' : 'false');
    } else {
      hexField.classList.add('invalid');
    }
  });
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
  return { el, sync };
}
