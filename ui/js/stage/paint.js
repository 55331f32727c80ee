// Painting of shapes and pictures, and the shadow tables. Lengths in a theme are pixels on a
// screen 1080 pixels high; `k` (screen height / 1080) scales them to the actual screen.
import { h } from '../core/dom.js';

const SVG = 'http://www.w3.org/2000/svg';

// Every text shadow is black: the stage leaves them out on a black ground, where they draw
// nothing (stage.js), so a coloured one would need that rule changed.
export const TEXT_SHADOWS = {
  none: 'none',
  soft: '0 0.04em 0.12em rgba(0, 0, 0, 0.6)',
  strong: '0 0.05em 0.1em rgba(0, 0, 0, 0.9), 0 0 0.3em rgba(0, 0, 0, 0.7)',
};

export function boxShadow(kind, k) {
  if (kind === 'soft') return `0 ${4 * k}px ${14 * k}px rgba(0, 0, 0, 0.35)`;
  if (kind === 'strong') return `0 ${8 * k}px ${28 * k}px rgba(0, 0, 0, 0.6)`;
  return 'none';
}

export function dropShadow(kind, k) {
  if (kind === 'soft') return `drop-shadow(0 ${4 * k}px ${8 * k}px rgba(0, 0, 0, 0.4))`;
  if (kind === 'strong') return `drop-shadow(0 ${8 * k}px ${16 * k}px rgba(0, 0, 0, 0.7))`;
  return 'none';
}

/** "#rrggbb" at an opacity (0..1) as a CSS colour; anything else gives transparent. */
export function rgba(hex, alpha = 1) {
  const m = /^#([0-9a-f]{6})$/i.exec(String(hex ?? '').trim());
  if (!m) return 'transparent';
  const n = parseInt(m[1], 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${alpha})`;
}

function fillCss(layer) {
  const a = layer.fill_opacity / 100;
  if (layer.fill_mode === 'none') return 'transparent';
  if (layer.fill_mode === 'gradient') {
    return `linear-gradient(${layer.angle}deg, ${rgba(layer.fill, a)}, ${rgba(layer.fill2, a)})`;
  }
  return rgba(layer.fill, a);
}

function hasBorder(layer) {
  return !!layer.border_color && layer.border_width > 0;
}

/** Paints a block like a rectangle or ellipse shape: fill, corners, border, box shadow. */
export function paintBox(el, layer, k) {
  el.style.background = fillCss(layer);
  el.style.borderRadius = layer.shape === 'ellipse' ? '50%' : `${layer.radius * k}px`;
  el.style.border = hasBorder(layer) ? `${layer.border_width * k}px ${layer.border_style} ${layer.border_color}` : 'none';
  const painted = layer.fill_mode !== 'none' || hasBorder(layer);
  el.style.boxShadow = painted ? boxShadow(layer.box_shadow, k) : 'none';
}

let gradientCount = 0;

function svgEl(tag, attrs) {
  const el = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attrs)) el.setAttribute(name, String(value));
  return el;
}

// A gradient paint in the 100 × 100 box, running along the angle through the centre.
function svgPaint(svg, layer) {
  if (layer.fill_mode === 'none') return 'none';
  if (layer.fill_mode !== 'gradient') return layer.fill;
  const a = (layer.angle * Math.PI) / 180;
  const sin = Math.sin(a);
  const cos = Math.cos(a);
  gradientCount += 1;
  const id = `cw-grad-${gradientCount}`;
  const grad = svgEl('linearGradient', {
    id,
    gradientUnits: 'userSpaceOnUse',
    x1: 50 - 50 * sin,
    y1: 50 + 50 * cos,
    x2: 50 + 50 * sin,
    y2: 50 - 50 * cos,
  });
  grad.append(svgEl('stop', { offset: 0, 'stop-color': layer.fill }), svgEl('stop', { offset: 1, 'stop-color': layer.fill2 }));
  const defs = svgEl('defs', {});
  defs.append(grad);
  svg.append(defs);
  return `url(#${id})`;
}

function strokeAttrs(width, style) {
  const attrs = {
    'stroke-width': width,
    'stroke-linejoin': 'round',
    'vector-effect': 'non-scaling-stroke',
  };
  if (style === 'dashed') {
    const w = Math.max(1, width);
    attrs['stroke-dasharray'] = `${2.5 * w} ${1.5 * w}`;
  }
  return attrs;
}

/** A triangle, line or arrow as a picture stretched over the layer's box. */
export function drawnShape(layer, k) {
  const svg = svgEl('svg', { viewBox: '0 0 100 100', preserveAspectRatio: 'none', class: 'shape-svg' });
  const paint = svgPaint(svg, layer);
  const alpha = layer.fill_opacity / 100;
  if (layer.shape === 'triangle') {
    const attrs = { points: '50,0 100,100 0,100', fill: paint, 'fill-opacity': alpha, stroke: 'none' };
    if (hasBorder(layer)) Object.assign(attrs, { stroke: layer.border_color }, strokeAttrs(layer.border_width * k, layer.border_style));
    svg.append(svgEl('polygon', attrs));
  } else {
    const width = (layer.border_width > 0 ? Math.max(1, layer.border_width) : 6) * k;
    const attrs = {
      fill: 'none',
      stroke: paint,
      'stroke-opacity': alpha,
      'stroke-linecap': 'round',
      ...strokeAttrs(width, layer.border_style),
    };
    const d = layer.shape === 'arrow' ? 'M0 50 L100 50 M78 12 L100 50 L78 88' : 'M0 50 L100 50';
    svg.append(svgEl('path', { d, ...attrs }));
  }
  svg.style.filter = dropShadow(layer.box_shadow, k);
  return svg;
}

/** A shape layer's element (before placement). */
export function buildShape(layer, k) {
  const el = h('div', { class: `layer layer-shape shape-${layer.shape}` });
  if (layer.shape === 'triangle' || layer.shape === 'line' || layer.shape === 'arrow') {
    el.append(drawnShape(layer, k));
  } else {
    paintBox(el, layer, k);
  }
  if (layer.opacity !== 100) el.style.opacity = String(layer.opacity / 100);
  return el;
}

const FITS = { cover: 'cover', contain: 'contain', stretch: 'fill' };

export function objectFit(fit, fallback) {
  return FITS[fit] ?? FITS[fallback];
}

/**
 * A picture layer: one <img> per layer id, kept in `cache` so that editing a theme never
 * reloads a picture; its source changes only when the layer's url does.
 */
export function buildPicture(layer, k, cache) {
  let img = cache.get(layer.id);
  if (!img) {
    img = h('img', { alt: '', draggable: 'false', decoding: 'async' });
    cache.set(layer.id, img);
  }
  const url = layer.url || '';
  if (img.dataset.url !== url) {
    img.dataset.url = url;
    if (url) img.src = url;
    else img.removeAttribute('src');
  }
  img.className = 'layer layer-image';
  img.removeAttribute('style');
  img.style.visibility = url ? '' : 'hidden';
  img.style.objectFit = objectFit(layer.fit, 'contain');
  img.style.borderRadius = `${layer.radius * k}px`;
  img.style.border = hasBorder(layer) ? `${layer.border_width * k}px ${layer.border_style} ${layer.border_color}` : 'none';
  img.style.boxShadow = boxShadow(layer.box_shadow, k);
  if (layer.opacity !== 100) img.style.opacity = String(layer.opacity / 100);
  return img;
}
