// Defaults of the theme record, so the console can build layers the backend accepts and the
// renderer can draw themes that leave fields out.

export const LAYER_DEFAULTS = Object.freeze({
  id: '',
  name: '',
  kind: 'shape',
  visible: true,
  locked: false,
  x: 10,
  y: 10,
  w: 20,
  h: 20,
  opacity: 100,
  rotation: 0,
  font: null,
  weight: null,
  color: null,
  align: null,
  valign: null,
  shadow: null,
  line_height: null,
  size_mode: 'fixed',
  size: 6,
  shrink: true,
  scale: 100,
  fill_mode: 'solid',
  fill: '#1c6dd0',
  fill2: '#0b1d3a',
  angle: 180,
  fill_opacity: 100,
  radius: 0,
  border_color: null,
  border_width: 0,
  border_style: 'solid',
  box_shadow: 'none',
  pad: 0,
  text: '',
  layout: 'row',
  hide_when_empty: true,
  shape: 'rectangle',
  media_id: null,
  fit: 'contain',
  clock_format: '24h',
  show_seconds: false,
  source: 'item',
  next_lines: 'full',
  copyright_on: 'last', // the slides of a song a copyright layer shows on: first, last, every, never
  direction: 'column',
  gap: 1,
  grow: 1,
  children: [],
});

export const BACKGROUND_DEFAULTS = Object.freeze({
  mode: 'inherit',
  color: '#000000',
  color2: '#16427a',
  angle: 180,
  media_id: null,
  fit: 'cover',
  dim: 0,
});

/** A complete layer with every field at its default, overridden by `extra`. */
export function blankLayer(id, kind, extra = {}) {
  return { ...LAYER_DEFAULTS, children: [], id, kind, ...extra };
}

function plain(id, kind, extra = {}) {
  return blankLayer(id, kind, { fill_mode: 'none', size_mode: 'auto', ...extra });
}

/** The song's copyright line, small at the foot of the screen, on a song's last slide. */
export const COPYRIGHT_LAYER = Object.freeze(
  blankLayer('c1', 'copyright', { name: 'Copyright', fill_mode: 'none', x: 4, y: 96, w: 92, h: 3.5, opacity: 80, weight: 400, size: 2.2, valign: 'bottom' }),
);

/** The Default theme's layers as the record has them: one "Text" group of lyrics, transliteration and reference. */
export const FALLBACK_THEME = Object.freeze({
  font: 'sans',
  weight: 500,
  color: '#ffffff',
  align: 'center',
  shadow: 'soft',
  line_height: 1.5,
  transition: 'fade',
  transition_ms: 250,
  background: { ...BACKGROUND_DEFAULTS },
  layers: [
    plain('g1', 'group', {
      name: 'Text',
      x: 5,
      y: 4,
      w: 90,
      h: 92,
      children: [
        plain('t1', 'lyrics'),
        plain('t2', 'translit', { opacity: 80, scale: 62 }),
        plain('t3', 'reference', { opacity: 85, scale: 50 }),
      ],
    }),
  ],
});

/** A layer with every missing (undefined) field filled from the defaults. */
export function withDefaults(layer) {
  const out = { ...LAYER_DEFAULTS };
  for (const key of Object.keys(layer)) {
    if (layer[key] !== undefined) out[key] = layer[key];
  }
  return out;
}
