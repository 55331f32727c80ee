// The Stage view: the stage screen as the musicians' display draws it (its theme's live
// slide, next lines, clock and timer where that theme puts them), drawn by the same
// renderer as the output windows and scaled to the device's width at the screen's aspect.
// The program sends it the stage screen's payload without media (see live/team-stage.js).
//
//   createStageView(host) → { render(state), dispose() }
import { h, listen } from '../core/dom.js';
import { createStage } from '../stage/index.js';

// The renderer's own rules; they are the stage's alone, so they are on the page only while
// this view is (the other views have lines of their own).
const STYLESHEET = '/css/stage.css';

function placeholder(state) {
  if (!state) return 'Waiting for the program…';
  if (!state.stage) return 'The program has sent nothing for the stage screen yet.';
  return null;
}

export function createStageView(host) {
  const sheet = h('link', { rel: 'stylesheet', href: STYLESHEET });
  document.head.append(sheet);
  const content = h('div', { class: 'content' });
  const stageEl = h('div', { class: 'stage team-stage', id: 'team-stage' }, content);
  const frame = h('div', { class: 'stage-frame', role: 'img', 'aria-label': 'The stage screen' }, stageEl);
  const note = h('p', { class: 'empty', hidden: true });
  // Shown only upright (team.css): the screen is wide, a phone on its side draws it larger.
  const hint = h('p', { class: 'stage-hint' }, 'Turn the device on its side to see the stage screen larger.');
  const root = h('div', { class: 'view stage-view' }, frame, note, hint);
  host.replaceChildren(root);

  const stage = createStage(stageEl, content, frame, { video: false });
  const offLoad = listen(sheet, 'load', () => stage.refit());
  const resize = typeof ResizeObserver === 'function' ? new ResizeObserver(() => stage.refit()) : null;
  resize?.observe(stageEl);
  let aspect = null;

  function render(state) {
    const empty = placeholder(state);
    note.textContent = empty ?? '';
    note.hidden = !empty;
    frame.hidden = !!empty;
    hint.hidden = !!empty;
    if (empty) return;
    const payload = state.stage;
    const wanted = Number(payload.aspect) > 0 ? Number(payload.aspect) : 16 / 9;
    if (wanted !== aspect) {
      aspect = wanted;
      root.style.setProperty('--stage-aspect', String(aspect));
    }
    stage.render(payload, { animate: true });
  }

  return {
    render,
    dispose() {
      resize?.disconnect();
      offLoad();
      stage.dispose();
      sheet.remove();
      root.remove();
    },
  };
}
