// The middle of the Themes tab: the open theme drawn live on the stage with sample content
// (a song, a verse, … chosen in the menu above it), and the canvas editor laid over the
// picture so the layers can be picked, dragged and resized where they appear.
import { createDisposables } from '../core/dom.js';
import { createSelect } from '../components/select.js';
import { enrichTheme } from '../live/themes.js';
import { outputState } from '../live/live-state.js';
import { createMonitor } from '../live/monitor.js';
import { createCanvasEditor } from './canvas-editor.js';
import { SAMPLES, SAMPLE_INFO, sampleColumns } from './theme-samples.js';

/**
 * The menu of sample content: { el, onChoose(fn) → stop, dispose() }; createThemePreview
 * draws what it names.
 */
export function sampleMenu() {
  const heard = new Set();
  const menu = createSelect({
    label: 'Preview content',
    onChange: (id) => {
      for (const fn of heard) fn(id);
    },
  });
  menu.setOptions(SAMPLES.map((s) => ({ value: s.id, label: s.label })));
  menu.setValue(SAMPLES[0].id);
  return {
    el: menu.el,
    onChoose(fn) {
      heard.add(fn);
      return () => heard.delete(fn);
    },
    dispose: () => menu.dispose(),
  };
}

/**
 * `box` must already be in the page. `working()` is the theme being edited, `listName(layer)`
 * a layer's label; `canvas` holds the canvas editor's callbacks (onChange, onCommit, …).
 */
export function createThemePreview({ store, box, sampleSelect, working, listName, canvas: callbacks }) {
  const bag = createDisposables();
  let sample = SAMPLES[0].id;
  const monitor = bag.add(createMonitor(box));

  /** Draws the working copy as the screens would show it, on the chosen sample, never live content. */
  function draw() {
    const theme = working();
    if (!theme) return;
    const state = store.get();
    const payload = outputState({ ...state, live: null, black: false });
    payload.columns = sampleColumns(sample, state.display?.translit);
    payload.info = { ...SAMPLE_INFO };
    payload.widget = null;
    payload.theme = enrichTheme(theme, store);
    monitor.render(payload);
  }

  // Hidden and locked layers are not on the canvas: they cannot be picked by accident.
  const items = () =>
    (working()?.layers ?? []).filter((l) => l.visible !== false && !l.locked).map((l) => ({ id: l.id, label: listName(l), x: l.x, y: l.y, w: l.w, h: l.h }));

  const canvas = bag.add(createCanvasEditor({ box: box.querySelector('.monitor-frame'), getItems: items, ...callbacks }));

  bag.add(
    sampleSelect.onChoose((id) => {
      sample = id;
      draw();
    }),
  );

  return { draw, canvas, dispose: () => bag.dispose() };
}
