// Timer items of the Events tab while the service runs: the Start/Pause and Reset buttons of
// the timer shown, and its run-time state, which the live screens follow when it is up. A
// countdown "until" a clock time runs by itself and has no buttons.
import { createDisposables, h, listen } from '../core/dom.js';
import { shortcutTip } from '../core/shortcuts.js';
import { freshItemTimer, itemWidget, liveItemId, widgetSummary } from './event-live.js';
import { timerButtonLabel, toggleTimer as toggleState } from '../live/service-timer.js';

/**
 * createTimerItems({ store, setLive, view, timers, onSummary }): `view` is the tab's shared
 * state (items, shown, slides); `timers` maps an item id to the run-time state of its timer;
 * `onSummary()` draws the slides again after the timer slide's line changed.
 */
export function createTimerItems({ store, setLive, view, timers, onSummary = () => {} }) {
  const bag = createDisposables();
  const startButton = h('button', { type: 'button', class: 'btn small', title: shortcutTip('Start or pause the timer', 'timer.toggle'), hidden: true }, 'Start');
  const resetButton = h('button', { type: 'button', class: 'btn small', hidden: true }, 'Reset');

  function shownTimer() {
    const item = view.items[view.shown];
    return item?.kind === 'timer' && item.timer_mode !== 'until' ? item : null;
  }

  /** The buttons follow the item shown. */
  function paint() {
    const item = shownTimer();
    startButton.hidden = !item;
    resetButton.hidden = !item;
    if (!item) return;
    const state = timers.get(item.id) ?? null;
    startButton.textContent = timerButtonLabel(state ?? freshItemTimer(item));
    // The timer slide's line says what the button does now ("Use Start…" only before it runs).
    const slide = view.slides?.[0];
    const summary = widgetSummary(item, state);
    if (slide?.item?.id === item.id && slide.summary !== summary) {
      slide.summary = summary;
      onSummary();
    }
  }

  function change(item, next) {
    if (next) timers.set(item.id, next);
    else timers.delete(item.id);
    const live = store.get().live;
    if (liveItemId(live) === item.id) setLive({ ...live, widget: itemWidget(item, next) });
    paint();
  }

  /** Starts or pauses the timer shown; false when the item shown is no such timer. */
  function toggle() {
    const item = shownTimer();
    if (!item) return false;
    change(item, toggleState(timers.get(item.id) ?? freshItemTimer(item)));
    return true;
  }

  bag.add(listen(startButton, 'click', () => toggle()));
  bag.add(listen(resetButton, 'click', () => shownTimer() && change(shownTimer(), null)));

  return { buttons: [startButton, resetButton], paint, toggle, dispose: () => bag.dispose() };
}
