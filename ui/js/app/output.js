// The output page (output and stream windows): one stage filling the window, drawing
// every live state the console sends to this window. Everything here lives as long as the
// window, so nothing is taken down.
import { currentLabel, emit, eventsReady, invoke, listen } from '../core/api.js';
import { initDesktopFeel } from '../core/desktop.js';
import { listen as listenDom } from '../core/dom.js';
import { createStage } from '../stage/index.js';

const label = currentLabel();

initDesktopFeel();

const stageEl = document.getElementById('stage');
const stage = createStage(stageEl, document.getElementById('content'), document.body, {
  onVideo: (report) => {
    emit('output:video-state', { ...report, label }).catch(() => {});
  },
});

listen('output:state', (state) => stage.render(state, { animate: true }));
listen('output:video', (command) => stage.control(command));

new ResizeObserver(() => stage.refit()).observe(stageEl);

// Escape ends the presentation on every screen, not just full screen on this one.
listenDom(document, 'keydown', (event) => {
  if (event.key !== 'Escape') return;
  event.preventDefault();
  invoke('close_all_screens').catch(() => {});
});

// Announce this window only once events addressed to it can arrive, so the console's
// answer (the current state) is never lost.
eventsReady().then(() => emit('output:ready', { label }).catch(() => {}));
