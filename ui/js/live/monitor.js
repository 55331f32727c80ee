// A live preview: a full-size stage (1920 pixels wide, the output's aspect) scaled down into
// its box, so the preview is pixel for pixel the projector's layout, only smaller.
import { h, createDisposables } from '../core/dom.js';
import { createStage } from '../stage/index.js';

const VIRTUAL_WIDTH = 1920;

export function createMonitor(box, { playsVideoItems = () => false, onVideo = null } = {}) {
  const bag = createDisposables();
  const content = h('div', { class: 'content' });
  const stageEl = h('div', { class: 'stage hidden monitor-stage' }, content);
  const frame = h('div', { class: 'monitor-frame' }, stageEl);
  box.append(frame);
  const stage = createStage(stageEl, content, frame, { video: false, onVideo, playItems: playsVideoItems });
  bag.add(() => stage.dispose()); // its page-visibility listener would outlive the preview
  let aspect = 16 / 9;
  let last = null; // the newest state, drawn when the box becomes visible
  let drawn = null;

  function visible() {
    return box.isConnected && box.getClientRects().length > 0 && frame.clientWidth > 0;
  }

  function layout() {
    const height = Math.round(VIRTUAL_WIDTH / aspect);
    frame.style.aspectRatio = `${aspect}`;
    stageEl.style.width = `${VIRTUAL_WIDTH}px`;
    stageEl.style.height = `${height}px`;
    stageEl.style.transform = `scale(${frame.clientWidth / VIRTUAL_WIDTH})`;
  }

  function draw() {
    if (!last || !visible()) return;
    layout();
    if (drawn === last) stage.refit();
    else stage.render(last, { animate: false });
    drawn = last;
  }

  if (typeof ResizeObserver === 'function') {
    const observer = new ResizeObserver(() => draw());
    observer.observe(frame);
    bag.add(() => observer.disconnect());
  }
  layout();

  return {
    render(state) {
      last = state;
      draw();
    },
    control: (command) => stage.control(command),
    visible,
    setAspect(a) {
      const next = Number(a) > 0 ? Number(a) : 16 / 9;
      if (next === aspect) return;
      aspect = next;
      drawn = null;
      draw();
    },
    dispose() {
      bag.dispose();
      frame.remove();
    },
  };
}
