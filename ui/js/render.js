// The stage: one drawing routine that turns the live state into pixels. Output windows,
// the stream window and the console's previews all run it, so a preview is exactly what a
// projector shows. Bottom to top: background, the theme's layers filled with the live
// slide, and for clock and timer items a large time display.
import { blankLayer, FALLBACK_THEME, withDefaults } from './stage/theme-defaults.js';
import { TEXT_SHADOWS, buildShape, buildPicture, paintBox } from './stage/paint.js';
import { fitText } from './stage/fit.js';
import { createBackgrounds } from './stage/background.js';
import { widgetTime, ticks } from './stage/widget-time.js';

export { blankLayer, FALLBACK_THEME, widgetTime };

const SANS = '"Inter", "Noto Sans Malayalam", "Noto Sans Tamil", sans-serif';
const TEXT_KINDS = new Set(['lyrics', 'translit', 'reference', 'text', 'title', 'next', 'clock', 'timer']);
const MOVING_KINDS = new Set(['group', 'lyrics', 'translit', 'reference']);
const DEFAULT_TRANSITION_MS = 250;

const TRANSITIONS = {
  fade: [{ opacity: 0 }, { opacity: 1 }],
  slide: [
    { opacity: 0, translate: '0 14px' },
    { opacity: 1, translate: '0 0' },
  ],
  slideleft: [
    { opacity: 0, translate: '48px 0' },
    { opacity: 1, translate: '0 0' },
  ],
  slideright: [
    { opacity: 0, translate: '-48px 0' },
    { opacity: 1, translate: '0 0' },
  ],
  zoom: [
    { opacity: 0, scale: '0.96' },
    { opacity: 1, scale: '1' },
  ],
};

// ---------------------------------------------------------------------------------------
// Fonts and language styles (one map for the whole page: every stage and every list).

let languageStyles = null;

/** The CSS font list for a font setting: an installed font first, the program's fonts after. */
export function fontStack(name) {
  if (name == null || name === 'sans' || name === 'serif') return SANS;
  return `"${String(name).replace(/["\\]/g, '')}", ${SANS}`;
}

export function setLanguageStyles(map) {
  languageStyles = map && typeof map === 'object' ? map : null;
}

export function languageStylesKey() {
  return JSON.stringify(languageStyles);
}

function styleFor(lang) {
  if (!languageStyles || !lang) return null;
  const primary = String(lang).split('-')[0];
  return Object.prototype.hasOwnProperty.call(languageStyles, primary) ? languageStyles[primary] : null;
}

/**
 * Appends one block per display line. `preview` keeps list rows at their height: the
 * language's line height and scale are then left out.
 */
export function renderLines(container, lines, { preview = false } = {}) {
  for (const line of lines ?? []) {
    const el = document.createElement('div');
    el.className = line.tl ? (line.first ? 'line tl tl-first' : 'line tl') : 'line';
    if (line.lang) el.setAttribute('lang', line.lang);
    el.textContent = line.text ?? '';
    const style = styleFor(line.lang);
    if (style) {
      if (style.font) el.style.fontFamily = fontStack(style.font);
      if (style.weight) el.style.fontWeight = String(style.weight);
      if (!preview) {
        if (style.line_height) el.style.lineHeight = String(style.line_height);
        if (style.scale != null && Number(style.scale) !== 100) el.style.fontSize = `${Number(style.scale) / 100}em`;
      }
    }
    container.append(el);
  }
}

// ---------------------------------------------------------------------------------------
// Helpers

function div(className, text) {
  const el = document.createElement('div');
  if (className) el.className = className;
  if (text != null) el.textContent = text;
  return el;
}

function isVisible(state) {
  return !state.black && (!!state.widget || (Array.isArray(state.columns) && state.columns.length > 0));
}

function keyframesFor(name, el) {
  const frames = TRANSITIONS[name];
  if (!frames) return null;
  // End at the element's own opacity, so a faint layer does not flash to full strength.
  const own = el.style.opacity === '' ? 1 : Number(el.style.opacity);
  return frames.map((f, i) => (i === frames.length - 1 ? { ...f, opacity: own } : f));
}

function play(el, name, ms) {
  if (!(ms > 0) || typeof el.animate !== 'function') return;
  const frames = keyframesFor(name, el);
  if (frames) el.animate(frames, { duration: ms, easing: 'ease-out' });
}

function applyTextStyle(el, layer) {
  if (layer.font != null) el.style.fontFamily = fontStack(layer.font);
  if (layer.weight != null) el.style.fontWeight = String(layer.weight);
  if (layer.color) el.style.color = layer.color;
  if (layer.align) el.style.textAlign = layer.align;
  if (layer.shadow) el.style.textShadow = TEXT_SHADOWS[layer.shadow] ?? 'none';
  if (layer.line_height != null) el.style.lineHeight = String(layer.line_height);
}

function place(el, layer, W, H) {
  el.style.left = `${(W * layer.x) / 100}px`;
  el.style.top = `${(H * layer.y) / 100}px`;
  el.style.width = `${(W * layer.w) / 100}px`;
  el.style.height = `${(H * layer.h) / 100}px`;
  el.style.transform = layer.rotation ? `rotate(${layer.rotation}deg)` : '';
}

function resolveBackground(theme, state) {
  const tb = theme.background;
  if (tb && tb.mode === 'color') return { kind: 'color', color: tb.color };
  if (tb && tb.mode === 'gradient') {
    return { kind: 'gradient', css: `linear-gradient(${tb.angle ?? 180}deg, ${tb.color}, ${tb.color2})` };
  }
  if (tb && tb.mode === 'image' && tb.url) {
    return { kind: 'image', url: tb.url, fit: tb.fit ?? 'cover', dim: tb.dim ?? 0, color: '#000000' };
  }
  if (state.background && typeof state.background === 'object') return state.background;
  return { kind: 'color', color: state.display?.bg || '#000000' };
}

// ---------------------------------------------------------------------------------------
// The stage

export function createStage(stage, content, backdrop, { video = true, onVideo = null, playItems = () => false } = {}) {
  const bgHost = div('stage-bg');
  const layerHost = div('layer-host');
  const area = div('theme-area');
  const panel = div('theme-panel');
  area.hidden = true;
  panel.append(content);
  area.append(panel);
  stage.replaceChildren(bgHost, layerHost, area);
  if (!content.classList.contains('content')) content.classList.add('content');

  const backgrounds = createBackgrounds(bgHost, { video, onVideo, playItems: () => !!playItems() });
  const pictures = new Map(); // image layer id → <img>, so pictures do not reload on redraw
  const fitted = new Map(); // layer id → the size that fitted last time
  let state = null;
  let lastLayerKey = null;
  let lastSlideSig = null;
  let lastWidgetSig = null;
  let drawn = []; // [{ layer, el }] of the top-level layers on screen
  let tickers = []; // clock and timer texts: [{ el, layer }]
  let tickTimer = null;
  let widgetTimer = null;
  let widgetTimeEl = null;

  const size = () => {
    const W = stage.clientWidth || 1920;
    const H = stage.clientHeight || Math.round((W * 9) / 16);
    return { W, H, k: H / 1080 };
  };
  const held = () => !!state?.black || document.hidden === true;

  // ---- text layers ------------------------------------------------------------------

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
          const line = div('line', ref);
          const lang = col.lines?.find((l) => !l.tl)?.lang;
          if (lang) line.setAttribute('lang', lang);
          inner.append(line);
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
      case 'clock':
      case 'timer':
        inner.classList.add('tnum');
        inner.textContent = tickText(layer, info);
        return true;
      default:
        return false;
    }
  }

  function tickText(layer, info) {
    if (layer.kind === 'clock') {
      return widgetTime({ type: 'clock', format: layer.clock_format, seconds: layer.show_seconds }).text;
    }
    return info.timer ? widgetTime(info.timer).text : '00:00';
  }

  function buildText(layer, ctx, member) {
    const el = div(`layer layer-${layer.kind} is-text`);
    const inner = div('layer-text');
    el.append(inner);
    const has = fillText(inner, layer, ctx.columns, ctx.info, ctx.W);
    if (!has && layer.hide_when_empty) return null;
    if (layer.kind === 'clock' || layer.kind === 'timer') ctx.tickers.push({ el: inner, layer });
    if (layer.opacity !== 100) el.style.opacity = String(layer.opacity / 100);
    applyTextStyle(el, layer);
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
    applyTextStyle(el, group);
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

  function drawLayers(theme, columns, info) {
    const { W, H, k } = size();
    layerHost.style.lineHeight = String(theme.line_height ?? 1.5);
    layerHost.style.textShadow = TEXT_SHADOWS[theme.shadow ?? 'soft'] ?? 'none';
    const ctx = { W, H, k, columns, info, tickers: [] };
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
    layerHost.replaceChildren(...nodes.map((n) => n.el));
    for (const { layer, el } of fits) {
      const group = layer.kind === 'group';
      const pad = group ? (H * layer.pad) / 100 : 0;
      const availH = (H * layer.h) / 100 - 2 * pad;
      const stacked = !group || layer.direction !== 'row';
      const px = fitText(el, el, {
        mode: layer.size_mode === 'auto' ? 'auto' : 'fixed',
        fixedPx: (H * layer.size) / 100,
        shrink: layer.shrink,
        availH,
        guess: fitted.get(layer.id),
        pad,
        gap: group ? (H * layer.gap) / 100 : 0,
        stacked,
      });
      fitted.set(layer.id, px);
    }
    drawn = nodes;
    tickers = ctx.tickers;
  }

  // ---- live tick of clock and timer layers --------------------------------------------

  function stopTick() {
    clearTimeout(tickTimer);
    tickTimer = null;
  }

  function scheduleTick() {
    stopTick();
    if (!state || held()) return;
    const info = state.info ?? {};
    const needed = tickers.some(({ layer }) => layer.kind === 'clock' || (ticks(info.timer) && !widgetTime(info.timer).done));
    if (!needed) return;
    tickTimer = setTimeout(() => {
      tickTimer = null;
      for (const { el, layer } of tickers) el.textContent = tickText(layer, state.info ?? {});
      scheduleTick();
    }, 1000 - (Date.now() % 1000));
  }

  // ---- widget (clock and timer items shown full size) -----------------------------------

  function anchorOf(theme) {
    const layers = (theme.layers ?? []).map(withDefaults);
    return layers.find((l) => l.visible && (l.kind === 'group' || l.kind === 'lyrics')) ?? withDefaults(FALLBACK_THEME.layers[0]);
  }

  function layoutArea(theme) {
    const { W, H, k } = size();
    const anchor = anchorOf(theme);
    place(area, { ...anchor, rotation: 0 }, W, H);
    panel.removeAttribute('style');
    const box = (anchor.children ?? []).map(withDefaults).find((m) => m.visible && m.kind === 'shape');
    if (box) {
      paintBox(panel, box, k);
      if (box.opacity !== 100) panel.style.opacity = String(box.opacity / 100);
      panel.style.padding = `${(H * anchor.pad) / 100}px`;
    }
    return anchor;
  }

  function stopWidgetTick() {
    clearTimeout(widgetTimer);
    widgetTimer = null;
  }

  function showWidgetTime(w) {
    const { text, done } = widgetTime(w);
    widgetTimeEl.textContent = text;
    widgetTimeEl.classList.toggle('done', done);
    return done;
  }

  function scheduleWidgetTick(w) {
    stopWidgetTick();
    if (!ticks(w) || held() || widgetTime(w).done) return;
    widgetTimer = setTimeout(() => {
      widgetTimer = null;
      if (!showWidgetTime(w)) scheduleWidgetTick(w);
    }, 1000 - (Date.now() % 1000));
  }

  function drawWidget(w, anchor, animate, transition, ms) {
    const { H } = size();
    const col = div('col');
    if (w.title) col.append(div('widget-title', w.title));
    widgetTimeEl = div('widget-time');
    widgetTimeEl.setAttribute('lang', 'en');
    col.append(widgetTimeEl);
    content.replaceChildren(col);
    // Fitted once on the widest text the widget can show, so the size never jumps as the
    // digits change.
    const widest = w.type === 'timer' && w.mode === 'up' ? '88:88:88' : widgetTime(w).text.replace(/\d/g, '8');
    widgetTimeEl.textContent = widest;
    const pad = parseFloat(panel.style.padding) || 0;
    const fixed = anchor.size_mode === 'fixed';
    const px = fitText(panel, content, {
      mode: fixed ? 'fixed' : 'auto',
      fixedPx: (H * anchor.size) / 100,
      shrink: true,
      availH: (H * anchor.h) / 100 - 2 * pad,
      guess: fitted.get('\u0000widget'),
      pad,
    });
    fitted.set('\u0000widget', px);
    showWidgetTime(w);
    const sig = [w.type, w.mode, w.title, w.format, w.seconds, w.target].join('|');
    if (animate && sig !== lastWidgetSig) play(content, transition, ms);
    lastWidgetSig = sig;
    scheduleWidgetTick(w);
  }

  // ---- render -----------------------------------------------------------------------

  function render(next, { animate = false } = {}) {
    state = next ?? {};
    stopWidgetTick();
    if (backdrop) backdrop.style.background = '#000000';
    const theme = state.theme ?? FALLBACK_THEME;
    const info = state.info ?? {};
    setLanguageStyles(state.display?.langFonts ?? null);
    const anchor = layoutArea(theme);

    const bg = resolveBackground(theme, state);
    backgrounds.show(bg, state.display, held());
    backgrounds.sync(held());

    const transition = state.transition || theme.transition || 'fade';
    const ms = theme.transition_ms ?? DEFAULT_TRANSITION_MS;

    stage.style.color = bg.text || theme.color || '#ffffff';
    stage.style.fontFamily = fontStack(theme.font);
    stage.style.fontWeight = String(theme.weight ?? 500);
    stage.style.textAlign = theme.align ?? 'center';
    stage.classList.toggle('hidden', !!state.black);

    const visible = isVisible(state);
    if (state.widget && visible) {
      lastLayerKey = null;
      drawLayers(theme, [], info);
      scheduleTick();
      area.hidden = false;
      drawWidget(state.widget, anchor, animate, transition, ms);
      return;
    }
    area.hidden = true;
    lastWidgetSig = null;
    const columns = visible ? state.columns : [];
    const { W, H } = size();
    const key = JSON.stringify([theme, columns, info, languageStylesKey(), W, H]);
    if (key !== lastLayerKey) {
      drawLayers(theme, columns, info);
      lastLayerKey = key;
    }
    scheduleTick();
    if (!visible) return;
    const sig = JSON.stringify(state.columns);
    if (animate && sig !== lastSlideSig) {
      for (const { layer, el } of drawn) if (MOVING_KINDS.has(layer.kind)) play(el, transition, ms);
    }
    lastSlideSig = sig;
  }

  function refit() {
    if (!state) return;
    lastLayerKey = null;
    const theme = state.theme ?? FALLBACK_THEME;
    const info = state.info ?? {};
    const anchor = layoutArea(theme);
    const visible = isVisible(state);
    if (state.widget && visible) {
      stopWidgetTick();
      drawWidget(state.widget, anchor, false, null, 0);
      drawLayers(theme, [], info);
    } else {
      const columns = visible ? state.columns : [];
      drawLayers(theme, columns, info);
      const { W, H } = size();
      lastLayerKey = JSON.stringify([theme, columns, info, languageStylesKey(), W, H]);
    }
    scheduleTick();
  }

  function control(command) {
    backgrounds.control(command);
  }

  // The web fonts arrive after the first draw that asks for them, and their metrics differ
  // from the fallback's: fit again once they are in, or the text may no longer fit its box.
  document.fonts?.addEventListener?.('loadingdone', () => {
    if (state) refit();
  });

  document.addEventListener('visibilitychange', () => {
    if (!state) return;
    backgrounds.sync(held());
    scheduleTick();
    if (state.widget && isVisible(state)) scheduleWidgetTick(state.widget);
    else stopWidgetTick();
  });

  return { render, control, refit };
}
