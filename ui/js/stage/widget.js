// Clock and timer items shown full size: the time in the theme's main text area (on the
// area's box, if the theme gives it one), fitted once and then ticking each second.
import { h } from '../core/dom.js';
import { FALLBACK_THEME, withDefaults } from './theme-defaults.js';
import { paintBox } from './paint.js';
import { fitText } from './fit.js';
import { place } from './layers.js';
import { play } from './transitions.js';
import { createTick } from './tick.js';
import { widgetTime, ticks } from './widget-time.js';

// The theme's main text area: its first visible group or lyrics layer.
function anchorOf(theme) {
  const layers = (theme.layers ?? []).map(withDefaults);
  return layers.find((l) => l.visible && (l.kind === 'group' || l.kind === 'lyrics')) ?? withDefaults(FALLBACK_THEME.layers[0]);
}

/**
 * The widget of one stage: `area` holds `panel`, which holds `content`; `size()` gives the
 * screen's { W, H, k } and `held()` whether the screen is black or hidden (no ticking then).
 * Returns { layout(theme), draw(widget, anchor, animate, transition, ms), resume(widget),
 * stop(), dispose() }.
 */
export function createWidget({ area, panel, content, size, held }) {
  const tick = createTick();
  let timeEl = null;
  let guess; // the size that fitted last time
  let lastSig = null;

  /** Places the area on the theme's anchor layer and paints its box; returns the anchor. */
  function layout(theme) {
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

  function show(w) {
    const { text, done } = widgetTime(w);
    timeEl.textContent = text;
    timeEl.classList.toggle('done', done);
    return done;
  }

  /** Ticks each second while the widget's time changes by itself and the screen shows. */
  function resume(w) {
    tick.stop();
    if (!ticks(w) || held() || widgetTime(w).done) return;
    tick.next(() => {
      if (!show(w)) resume(w);
    });
  }

  function draw(w, anchor, animate, transition, ms) {
    const { H } = size();
    timeEl = h('div', { class: 'widget-time', lang: 'en' });
    content.replaceChildren(h('div', { class: 'col' }, w.title ? h('div', { class: 'widget-title' }, w.title) : null, timeEl));
    // Fitted once on the widest text the widget can show, so the size never jumps as the
    // digits change.
    const widest = w.type === 'timer' && w.mode === 'up' ? '88:88:88' : widgetTime(w).text.replace(/\d/g, '8');
    timeEl.textContent = widest;
    const pad = parseFloat(panel.style.padding) || 0;
    guess = fitText(panel, content, {
      mode: anchor.size_mode === 'fixed' ? 'fixed' : 'auto',
      fixedPx: (H * anchor.size) / 100,
      shrink: true,
      availH: (H * anchor.h) / 100 - 2 * pad,
      guess,
      pad,
    });
    show(w);
    const sig = [w.type, w.mode, w.title, w.format, w.seconds, w.target].join('|');
    if (animate && sig !== lastSig) play(content, transition, ms);
    lastSig = sig;
    resume(w);
  }

  return {
    layout,
    draw,
    resume,
    stop: () => tick.stop(),
    /** Forgets the last widget shown, so the next one animates in. */
    forget() {
      lastSig = null;
    },
    get ticking() {
      return tick.pending;
    },
    dispose: () => tick.dispose(),
  };
}
