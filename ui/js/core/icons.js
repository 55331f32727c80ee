// Line icons on a 24-unit grid with 2-unit round strokes. The shapes are the Lucide icons of
// the same names, copied into ui/fonts/icons.js by scripts/copy-ui-assets.
import SHAPES from '../../fonts/icons.js';

const SVG = 'http://www.w3.org/2000/svg';

/** An <svg> for `name`; an unknown name gives an empty icon rather than an error. */
export function icon(name, size = 16) {
  const svg = document.createElementNS(SVG, 'svg');
  const attrs = {
    viewBox: '0 0 24 24',
    width: size,
    height: size,
    fill: 'none',
    stroke: 'currentColor',
    'stroke-width': 2,
    'stroke-linecap': 'round',
    'stroke-linejoin': 'round',
    'aria-hidden': 'true',
    class: 'icon',
  };
  for (const [key, value] of Object.entries(attrs)) svg.setAttribute(key, String(value));
  const parts = Object.prototype.hasOwnProperty.call(SHAPES, name) ? SHAPES[name] : [];
  for (const [tag, shapeAttrs] of parts) {
    const child = document.createElementNS(SVG, tag);
    for (const [key, value] of Object.entries(shapeAttrs)) child.setAttribute(key, String(value));
    svg.append(child);
  }
  return svg;
}

export const ICON_NAMES = Object.keys(SHAPES);
