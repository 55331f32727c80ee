// One Live pane: the preview of what the screens show, the live line under it, and the
// "Display settings" section that opens in every pane at once.
import { h, createDisposables, listen } from '../core/dom.js';
import { createMonitor } from './monitor.js';

/** The text of the line under a preview, or null when it is hidden. */
export function liveLine(state) {
  if (state.black) return { kind: 'black', text: 'Black screen' };
  const live = state.live;
  if (!live) return null;
  const ref = live.columns?.[0]?.ref;
  return { kind: 'live', text: `Live \u00b7 ${ref ? ref : `slide ${live.index + 1}`}` };
}

export function createLivePane({ store, number, playsVideoItems, onVideo, onToggleSettings, displayPanel = null }) {
  const bag = createDisposables();
  const box = h('div', { class: 'monitor-box', role: 'img', 'aria-label': 'Live preview' });
  const dot = h('span', { class: 'live-dot', 'aria-hidden': 'true' });
  const text = h('span', { class: 'live-text' });
  const line = h('div', { class: 'live-line', hidden: true }, dot, text);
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
