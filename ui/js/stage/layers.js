// The theme's layers filled with the live slide: text layers (lyrics, transliteration,
// reference, title, next slide, clock, timer, a song's copyright line), groups that stack text with its backdrop,
// shapes and pictures, each placed on the screen and its text fitted to its box.
import { h } from '../core/dom.js';
import { withDefaults } from './theme-defaults.js';
import { TEXT_SHADOWS, buildShape, buildPicture } from './paint.js';
import { fitText } from './fit.js';
import { fontStack, renderLines } from './lines.js';
import { widgetTime, ticks } from './widget-time.js';

export const TEXT_KINDS = new Set(['lyrics', 'translit', 'reference', 'text', 'title', 'next', 'clock', 'timer', 'copyright']);

const div = (className, text) => h('div', { class: className || null }, text ?? null);

/** `shadows` false draws no text shadow (see `draw`). */
export function applyTextStyle(el, layer, shadows = true) {
  if (layer.font != null) el.style.fontFamily = fontStack(layer.font);
  if (layer.weight != null) el.style.fontWeight = String(layer.weight);
  if (layer.color) el.style.color = layer.color;
  if (layer.align) el.style.textAlign = layer.align;
  if (layer.shadow) el.style.textShadow = shadows ? (TEXT_SHADOWS[layer.shadow] ?? 'none') : 'none';
  if (layer.line_height != null) el.style.lineHeight = String(layer.line_height);
}

/** Places `el` on a W × H screen at the layer's box (percentages of the screen). */
export function place(el, layer, W, H) {
  el.style.left = `${(W * layer.x) / 100}px`;
  el.style.top = `${(H * layer.y) / 100}px`;
  el.style.width = `${(W * layer.w) / 100}px`;
  el.style.height = `${(H * layer.h) / 100}px`;
  el.style.transform = layer.rotation ? `rotate(${layer.rotation}deg)` : '';
}

/**
 * A song's copyright line: "© text · CCLI Song # n · CCLI Licence # m", each part left out
 * when it is empty. Nothing for what is not a song, or a song with neither a copyright nor a
 * CCLI number of its own (a hymn long out of copyright needs no line).
 */
export function copyrightLine(song, licence) {
  if (!song) return '';
  const text = String(song.copyright ?? '').trim();
  const number = String(song.ccli ?? '').trim();
  if (!text && !number) return '';
  const parts = [];
  if (text) parts.push(/^(©|\(c\)|copyright\b)/i.test(text) ? text : `© ${text}`);
  if (number) parts.push(`CCLI Song # ${number}`);
  const held = String(licence ?? '').trim();
  if (held) parts.push(`CCLI Licence # ${held}`);
  return parts.join(' · ');
}

/** Whether a copyright layer shows on this slide ({ index, count } of the song's slides). */
export function copyrightShows(layer, slide) {
  const when = layer.copyright_on ?? 'last';
  if (when === 'never') return false;
  if (when === 'every' || !slide) return when === 'every';
  if (when === 'first') return slide.index === 0;
  return slide.index === slide.count - 1;
}

/** The text of a clock or timer layer now. */
function tickText(layer, info) {
  if (layer.kind === 'clock') {
    return widgetTime({ type: 'clock', format: layer.clock_format, seconds: layer.show_seconds }).text;
  }
  return info.timer ? widgetTime(info.timer).text : '00:00';
}

function fillText(inner, layer, columns, info, W) {
  const cols = columns.slice(0, 3);
  switch (layer.kind) {
    case 'lyrics': {
      const stacked = layer.layout === 'column';
      inner.classList.add('cols');
      if (stacked) inner.classList.add('stacked');
      inner.style.gap = stacked ? '0.4em' : `${W * 0.04}px`;
      for (const col of cols) {
        const lines = (col.lines ?? []).filter((l) => !l.tl);
        if (lines.length === 0) continue;
        const block = div('layer-col');
        renderLines(block, lines);
        inner.append(block);
      }
      return inner.childElementCount > 0;
    }
    case 'translit': {
      const lines = cols.flatMap((c) => (c.lines ?? []).filter((l) => l.tl && l.text));
      renderLines(inner, lines);
      return lines.length > 0;
    }
    case 'reference': {
      const seen = new Set();
      for (const col of cols) {
        const ref = col.ref ?? '';
        if (!ref || seen.has(ref)) continue;
        seen.add(ref);
        const lang = col.lines?.find((l) => !l.tl)?.lang;
        inner.append(h('div', { class: 'line', lang: lang || null }, ref));
      }
      return seen.size > 0;
    }
    case 'text':
      inner.textContent = layer.text ?? '';
      return !!layer.text;
    case 'title': {
      const text = (layer.source === 'event' ? info.eventName : info.title) ?? '';
      inner.textContent = text;
      return text !== '';
    }
    case 'next': {
      let lines = Array.isArray(info.next?.lines) ? info.next.lines : [];
      if (layer.next_lines === 'first') lines = lines.slice(0, 1);
      if (layer.text && lines.length) inner.append(div('next-label', layer.text));
      renderLines(inner, lines);
      return lines.length > 0;
    }
    case 'copyright': {
      const text = copyrightShows(layer, info.slide) ? copyrightLine(info.song, info.licence) : '';
      inner.textContent = text;
      return text !== '';
    }
    case 'clock':
    case 'timer':
      inner.classList.add('tnum');
      inner.textContent = tickText(layer, info);
      return true;
    default:
      return false;
  }
}

/**
 * The layer host of one stage. `size()` gives the screen's { W, H, k }.
 * Returns { draw(theme, columns, info), drawn, needsTick(info), tick(info) }.
 */
export function createLayers(host, size) {
  const pictures = new Map(); // image layer id → <img>, so pictures do not reload on redraw
  const fitted = new Map(); // layer id → the size that fitted last time
  let drawn = []; // [{ layer, el }] of the top-level layers on screen
  let tickers = []; // clock and timer texts: [{ el, layer }]

  function buildText(layer, ctx, member) {
    const inner = div('layer-text');
    const el = h('div', { class: `layer layer-${layer.kind} is-text` }, inner);
    const has = fillText(inner, layer, ctx.columns, ctx.info, ctx.W);
    if (!has && layer.hide_when_empty) return null;
    if (layer.kind === 'clock' || layer.kind === 'timer') ctx.tickers.push({ el: inner, layer });
    if (layer.opacity !== 100) el.style.opacity = String(layer.opacity / 100);
    applyTextStyle(el, layer, ctx.shadows);
    // Auto margins place the text by valign, and unlike centring they never push the start
    // of overflowing text out of the box.
    const valign = layer.valign ?? 'middle';
    if (valign === 'top') inner.style.marginBottom = 'auto';
    else if (valign === 'bottom') inner.style.marginTop = 'auto';
    else {
      inner.style.marginTop = 'auto';
      inner.style.marginBottom = 'auto';
    }
    if (member) {
      el.style.fontSize = `${layer.scale / 100}em`;
      el.style.flex = member === 'row' ? `${layer.grow} 1 0` : 'none';
    }
    return el;
  }

  function buildGroup(group, ctx) {
    const members = (group.children ?? [])
      .map(withDefaults)
      .filter((m) => m.visible !== false && m.kind !== 'group');
    const el = div('layer layer-group');
    const direction = group.direction === 'row' ? 'row' : 'column';
    el.style.flexDirection = direction;
    el.style.gap = `${(ctx.H * group.gap) / 100}px`;
    el.style.padding = `${(ctx.H * group.pad) / 100}px`;
    if (group.opacity !== 100) el.style.opacity = String(group.opacity / 100);
    applyTextStyle(el, group, ctx.shadows);
    const texts = [];
    members.forEach((m, position) => {
      let node = null;
      if (TEXT_KINDS.has(m.kind)) {
        node = buildText(m, ctx, direction);
        if (node) texts.push(node);
      } else if (m.kind === 'shape') {
        node = buildShape(m, ctx.k);
      } else if (m.kind === 'image') {
        node = buildPicture(m, ctx.k, pictures);
      }
      if (!node) return;
      if (m.kind === 'shape' || m.kind === 'image') node.classList.add('layer-backdrop');
      // The first member is in front: a box listed last sits behind the text.
      node.style.zIndex = String(members.length - position);
      el.append(node);
    });
    if (texts.length === 0 && group.hide_when_empty) return null;
    if (direction === 'column' && texts.length) {
      const valign = group.valign ?? 'middle';
      if (valign !== 'top') texts[0].style.marginTop = 'auto';
      if (valign !== 'bottom') texts[texts.length - 1].style.marginBottom = 'auto';
    }
    return el;
  }

  function fit(fits, H) {
    for (const { layer, el } of fits) {
      const group = layer.kind === 'group';
      const pad = group ? (H * layer.pad) / 100 : 0;
      const px = fitText(el, el, {
        mode: layer.size_mode === 'auto' ? 'auto' : 'fixed',
        fixedPx: (H * layer.size) / 100,
        shrink: layer.shrink,
        availH: (H * layer.h) / 100 - 2 * pad,
        guess: fitted.get(layer.id),
        pad,
        gap: group ? (H * layer.gap) / 100 : 0,
        stacked: !group || layer.direction !== 'row',
      });
      fitted.set(layer.id, px);
    }
  }

  /**
   * Draws every visible layer of `theme` with the slide's `columns` and the item `info`.
   * `shadows` false leaves the text shadows out: the stage asks for that where they would
   * change no pixel (all black, on a ground that is black under every text).
   */
  function draw(theme, columns, info, { shadows = true } = {}) {
    const { W, H, k } = size();
    host.style.lineHeight = String(theme.line_height ?? 1.5);
    host.style.textShadow = shadows ? (TEXT_SHADOWS[theme.shadow ?? 'soft'] ?? 'none') : 'none';
    const ctx = { W, H, k, columns, info, tickers: [], shadows };
    const inUse = new Set();
    const nodes = [];
    const fits = [];
    for (const raw of theme.layers ?? []) {
      const layer = withDefaults(raw);
      if (layer.kind === 'image') inUse.add(layer.id);
      for (const m of layer.children ?? []) if (m && m.kind === 'image') inUse.add(m.id);
      if (!layer.visible) continue;
      let el = null;
      if (layer.kind === 'group') el = buildGroup(layer, ctx);
      else if (TEXT_KINDS.has(layer.kind)) el = buildText(layer, ctx, null);
      else if (layer.kind === 'shape') el = buildShape(layer, k);
      else if (layer.kind === 'image') el = buildPicture(layer, k, pictures);
      if (!el) continue;
      place(el, layer, W, H);
      nodes.push({ layer, el });
      if (layer.kind === 'group' || TEXT_KINDS.has(layer.kind)) fits.push({ layer, el });
    }
    for (const id of pictures.keys()) if (!inUse.has(id)) pictures.delete(id);
    host.replaceChildren(...nodes.map((n) => n.el));
    fit(fits, H);
    drawn = nodes;
    tickers = ctx.tickers;
  }

  return {
    draw,
    /** The top-level layers on screen: [{ layer, el }]. */
    get drawn() {
      return drawn;
    },
    /** Whether a clock, or a timer that still runs, is on screen. */
    needsTick(info) {
      return tickers.some(({ layer }) => layer.kind === 'clock' || (ticks(info.timer) && !widgetTime(info.timer).done));
    },
    /** Brings the clock and timer texts on screen up to date. */
    tick(info) {
      for (const { el, layer } of tickers) el.textContent = tickText(layer, info);
    },
  };
}
