// One Live pane: the preview of what the screens show, the live line under it, and the
// "Display settings" section that opens in every pane at once.
import { h, createDisposables, listen } from '../core/dom.js';
import { createMonitor } from './monitor.js';

/**
 * The text of the line under a preview, or null when it is hidden. It names what is live,
 * since the pane above may show another song or chapter: a passage by its reference, else
 * the song's or item's title and the slide.
 */
export function liveLine(state) {
  if (state.black) return { kind: 'black', text: 'Black screen' };
  const live = state.live;
  if (!live) return null;
  const ref = live.columns?.[0]?.ref;
  if (ref) return { kind: 'live', text: `Live \u00b7 ${ref}` };
  const title = String(live.title ?? '').trim();
  const slide = `slide ${live.index + 1}`;
  return { kind: 'live', text: `Live \u00b7 ${title ? `${title} \u00b7 ${slide}` : slide}` };
}

/** onShowLive(live): a click on the live line asks the console to show the live item. */
export function createLivePane({ store, number, playsVideoItems, onVideo, onToggleSettings, onShowLive = null, displayPanel = null }) {
  const bag = createDisposables();
  const box = h('div', { class: 'monitor-box', role: 'img', 'aria-label': 'Live preview' });
  const dot = h('span', { class: 'live-dot', 'aria-hidden': 'true' });
  const text = h('span', { class: 'live-text' });
  const line = h('button', { type: 'button', class: 'live-line', title: 'Show the live item', hidden: true }, dot, text);
  const toggle = h('button', { type: 'button', class: 'btn small', 'aria-expanded': 'false' }, 'Display settings');
  const settings = h('div', { class: 'display-settings', hidden: true });
  if (displayPanel) settings.append(displayPanel.el ?? displayPanel);
  const el = h(
    'div',
    { class: 'pane pane-live' },
    h('div', { class: 'pane-head' }, h('h2', { class: 'pane-title' }, 'Live'), toggle),
    h('div', { class: 'pane-body live-body' }, box, line, settings),
  );
  const monitor = bag.add(createMonitor(box, { playsVideoItems: () => playsVideoItems(number, monitor), onVideo: (s) => onVideo?.(number, s) }));
  bag.add(listen(toggle, 'click', () => onToggleSettings()));
  bag.add(
    listen(line, 'click', () => {
      const { live, black } = store.get();
      if (live && !black) onShowLive?.(live);
    }),
  );

  function paintLine(state) {
    const shown = liveLine(state);
    line.hidden = !shown;
    if (!shown) return;
    line.dataset.kind = shown.kind;
    text.textContent = shown.text;
  }

  return {
    el,
    monitor,
    draw(payload, state) {
      paintLine(state);
      monitor.render(payload);
    },
    showSettings(open) {
      settings.hidden = !open || !displayPanel;
      toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
    },
    dispose() {
      displayPanel?.dispose?.();
      bag.dispose();
      el.remove();
    },
  };
}
