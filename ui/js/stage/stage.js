// The stage: one drawing routine that turns the live state into pixels. Output windows,
// the stream window and the console's previews all run it, so a preview is exactly what a
// projector shows. Bottom to top: background, the theme's layers filled with the live
// slide, and for clock and timer items a large time display.
import { createDisposables, h, listen } from '../core/dom.js';
import { FALLBACK_THEME, withDefaults } from './theme-defaults.js';
import { createBackgrounds } from './background.js';
import { createLayers } from './layers.js';
import { createWidget } from './widget.js';
import { createTick } from './tick.js';
import { DEFAULT_TRANSITION_MS, play } from './transitions.js';
import { fontStack, languageStylesKey, setLanguageStyles } from './lines.js';

const MOVING_KINDS = new Set(['group', 'lyrics', 'translit', 'reference']);

// What a new slide's transition moves in a layer that changes with the slide. A fade moves
// only the texts: their boxes are what the web engine paints again each frame, and without
// a GPU painting a whole group's box at 1920×1080 every frame is what keeps a screen busy
// when the next slide comes. Fading a layer's texts looks the same as fading the layer, as
// long as nothing else in it is painted (a group's backdrop, which the text lies over) and
// the layer's own opacity stays where it is. Other transitions (a slide, a zoom) move the
// layer as one.
function movingParts(layer, el, transition) {
  if (transition !== 'fade') return [el];
  const texts = (box) => [...box.children].filter((c) => c.classList.contains('layer-text'));
  if (layer.kind !== 'group') {
    const own = texts(el);
    return own.length > 0 ? own : [el];
  }
  const members = [...el.children];
  if (members.some((m) => m.classList.contains('layer-backdrop'))) return [el];
  return members.flatMap(texts);
}

function isVisible(state) {
  return !state.black && (!!state.widget || (Array.isArray(state.columns) && state.columns.length > 0));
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
  if (state.transparent) return { kind: 'none' };
  return { kind: 'color', color: state.display?.bg || '#000000' };
}

const BLACK = /^(#000|#000000|black)$/i;
const PAINTED_KINDS = new Set(['shape', 'image']);

// Whether everything under the theme's texts is black: a black ground with no shape or picture
// among the layers, on a screen that paints its ground (not a transparent browser source).
// There the texts' shadows, all black, change no pixel, neither at rest nor while a slide
// fades in (black under black stays black). Leaving them out then matters on a machine
// without a GPU: the web engine blurs each shadowed line on the processor whenever it is
// painted, about 60 ms for a full slide at 1920×1080, and a fade paints it every frame.
function allBlackUnderText(theme, bg, state) {
  if (state.transparent || bg.kind !== 'color' || !BLACK.test(String(bg.color ?? '').trim())) return false;
  const painted = (raw) => {
    const layer = withDefaults(raw);
    if (layer.visible === false) return false;
    if (PAINTED_KINDS.has(layer.kind)) return true;
    return layer.kind === 'group' && (layer.children ?? []).some((m) => m && painted(m));
  };
  return !(theme.layers ?? []).some((raw) => raw && painted(raw));
}

/**
 * Draws live states into `stage`; `content` becomes the widget's text box and `backdrop`
 * (optional) is painted black behind it all. Options: `video` (false: a still frame instead
 * of background videos, for small previews), `onVideo(report)` for the state of a video
 * item, `playItems()` whether video items play even so.
 * Returns { render(state, { animate }), control(command), refit(), dispose() }.
 */
export function createStage(stage, content, backdrop, { video = true, onVideo = null, playItems = () => false } = {}) {
  const bgHost = h('div', { class: 'stage-bg' });
  const layerHost = h('div', { class: 'layer-host' });
  const panel = h('div', { class: 'theme-panel' }, content);
  const area = h('div', { class: 'theme-area', hidden: true }, panel);
  // The church's logo between items: one picture over everything else, on a black ground.
  const logo = h('div', { class: 'stage-logo', hidden: true }, h('img', { alt: '', draggable: 'false' }));
  stage.replaceChildren(bgHost, layerHost, area, logo);
  if (!content.classList.contains('content')) content.classList.add('content');

  const bag = createDisposables();
  let state = null;
  let lastLayerKey = null;
  let lastSlideSig = null;
  let shadows = true;

  const size = () => {
    const W = stage.clientWidth || 1920;
    const H = stage.clientHeight || Math.round((W * 9) / 16);
    return { W, H, k: H / 1080 };
  };
  const held = () => !!state?.black || document.hidden === true;

  const backgrounds = bag.add(createBackgrounds(bgHost, { video, onVideo, playItems: () => !!playItems() }));
  const layers = createLayers(layerHost, size);
  const widget = bag.add(createWidget({ area, panel, content, size, held }));
  const layerTick = bag.add(createTick());

  const layerKey = (theme, columns, info) => {
    const { W, H } = size();
    return JSON.stringify([theme, columns, info, languageStylesKey(), W, H, shadows]);
  };

  // The clock and timer texts among the layers tick while the screen shows.
  function scheduleTick() {
    layerTick.stop();
    if (!state || held()) return;
    if (!layers.needsTick(state.info ?? {})) return;
    layerTick.next(() => {
      layers.tick(state.info ?? {});
      scheduleTick();
    });
  }

  function render(next, { animate = false } = {}) {
    if (bag.disposed) return;
    state = next ?? {};
    widget.stop();
    // A transparent screen (a browser source over a stream's video) paints no ground of
    // its own anywhere: only what its background and layers draw has colour.
    if (backdrop) backdrop.style.background = state.transparent ? 'transparent' : '#000000';
    bgHost.style.background = state.transparent ? 'transparent' : '';
    const theme = state.theme ?? FALLBACK_THEME;
    const info = state.info ?? {};
    setLanguageStyles(state.display?.langFonts ?? null);
    const anchor = widget.layout(theme);

    const bg = resolveBackground(theme, state);
    backgrounds.show(bg, state.display, held());
    backgrounds.sync(held());
    // While a background fades out, what it shows is still under the text.
    shadows = backgrounds.fading() || !allBlackUnderText(theme, bg, state);

    const transition = state.transition || theme.transition || 'fade';
    const ms = theme.transition_ms ?? DEFAULT_TRANSITION_MS;

    stage.style.color = bg.text || theme.color || '#ffffff';
    stage.style.fontFamily = fontStack(theme.font);
    stage.style.fontWeight = String(theme.weight ?? 500);
    stage.style.textAlign = theme.align ?? 'center';
    stage.classList.toggle('hidden', !!state.black);
    showLogo(state.logo);

    const visible = isVisible(state);
    if (state.widget && visible) {
      lastLayerKey = null;
      layers.draw(theme, [], info, { shadows });
      scheduleTick();
      area.hidden = false;
      widget.draw(state.widget, anchor, animate, transition, ms);
      return;
    }
    area.hidden = true;
    widget.forget();
    const columns = visible ? state.columns : [];
    const key = layerKey(theme, columns, info);
    if (key !== lastLayerKey) {
      layers.draw(theme, columns, info, { shadows });
      lastLayerKey = key;
    }
    scheduleTick();
    refitsLeft = 2;
    watchFittedText();
    if (!visible) return;
    const sig = JSON.stringify(state.columns);
    if (animate && sig !== lastSlideSig) {
      for (const { layer, el } of layers.drawn) {
        if (!MOVING_KINDS.has(layer.kind)) continue;
        for (const part of movingParts(layer, el, transition)) play(part, transition, ms);
      }
    }
    lastSlideSig = sig;
  }

  /** Draws the current state again at the stage's present size (after a resize). */
  function refit() {
    if (!state || bag.disposed) return;
    lastLayerKey = null;
    const theme = state.theme ?? FALLBACK_THEME;
    const info = state.info ?? {};
    const anchor = widget.layout(theme);
    if (state.widget && isVisible(state)) {
      widget.stop();
      widget.draw(state.widget, anchor, false, null, 0);
      layers.draw(theme, [], info, { shadows });
    } else {
      const columns = isVisible(state) ? state.columns : [];
      layers.draw(theme, columns, info, { shadows });
      lastLayerKey = layerKey(theme, columns, info);
    }
    watchFittedText();
    scheduleTick();
  }

  function showLogo(shown) {
    const img = logo.firstChild;
    const url = shown?.url ?? '';
    if (url && img.getAttribute('src') !== url) img.setAttribute('src', url);
    logo.hidden = !url;
  }

  function control(command) {
    if (!bag.disposed) backgrounds.control(command);
  }

  // The web fonts arrive after the first draw that asks for them, and their metrics differ
  // from the fallback's: fit again once they are in, or the text may no longer fit its box.
  if (typeof document.fonts?.addEventListener === 'function') {
    bag.add(listen(document.fonts, 'loadingdone', () => {
      if (state) refit();
    }));
  }
  // A web font can also come in without loadingdone: WebKitGTK swapped the Malayalam face in
  // after the first Malayalam slide of a run had been fitted with the fallback font, and the
  // text overflowed its box. So the fitted texts are watched: when one changes size with no
  // draw of ours (a face swapped in, a language style applied late), the slide is fitted
  // again. A few refits per draw at most, so a layout that never settles cannot loop.
  const fittedSizes = new WeakMap();
  let refitsLeft = 0;
  const sizeOf = (el) => `${el.offsetWidth}x${el.offsetHeight}`;
  const textWatch =
    typeof ResizeObserver === 'function'
      ? new ResizeObserver((entries) => {
          // A hidden stage (its tab not shown) has no size to fit to: its texts shrink to
          // nothing and grow back when shown, neither of which calls for a fit.
          if (bag.disposed || refitsLeft <= 0 || stage.getClientRects().length === 0) return;
          if (!entries.some((e) => e.target.isConnected && fittedSizes.get(e.target) !== sizeOf(e.target))) return;
          refitsLeft -= 1;
          refit();
        })
      : null;
  if (textWatch) bag.add(() => textWatch.disconnect());
  function watchFittedText() {
    if (!textWatch) return;
    textWatch.disconnect();
    // Clocks and timers change their text every second by design; they are not watched.
    for (const el of layerHost.querySelectorAll('.layer:not(.layer-clock):not(.layer-timer) > .layer-text')) {
      fittedSizes.set(el, sizeOf(el));
      textWatch.observe(el);
    }
  }

  // Nothing ticks or plays on a hidden page; all of it resumes when the page shows again.
  bag.add(listen(document, 'visibilitychange', () => {
    if (!state) return;
    backgrounds.sync(held());
    scheduleTick();
    if (state.widget && isVisible(state)) widget.resume(state.widget);
    else widget.stop();
  }));

  /** Takes the stage down: listeners, ticks and videos stop, and what it drew is removed. */
  function dispose() {
    bag.dispose();
    bgHost.remove();
    layerHost.remove();
    area.remove();
    logo.remove();
  }

  return { render, control, refit, dispose };
}
