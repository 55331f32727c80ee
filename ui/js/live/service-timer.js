// The service timer: one countdown or stopwatch the operator runs from every Live pane, which
// a theme can show on any screen whatever slide is live. Its state holds absolute time
// stamps, so the screens work out the text themselves and nothing is sent while it runs.
// The same start/pause rules serve the timer items of a run sheet.
//
//   loadServiceTimer()                       → a fresh timer with the saved mode and length
//   startTimer, pauseTimer, resetTimer, setTimerMode, setTimerDuration → new state objects
//   timerWidget(t)                           → the widget record the screens draw
//   timerButtonLabel(t, fullMs)              → "Start", "Pause" or "Resume"
//   createServiceTimerSection(store)         → the strip in a Live pane
import { createDisposables, h, listen } from '../core/dom.js';
import { getJson, setJson, setPref } from '../core/prefs.js';
import { createSelect } from '../components/select.js';
import { widgetTime } from '../stage/index.js';
import { createTick } from '../stage/index.js';

const DEFAULT_MS = 300000;

function fresh(mode, durationMs) {
  return { mode, durationMs, running: false, endsAt: null, startedAt: null, remainingMs: durationMs, elapsedMs: 0 };
}

function save(t) {
  setJson('serviceTimer', { mode: t.mode, durationMs: t.durationMs });
  return t;
}

/** A stopped timer with the saved mode and duration (a damaged value reads as the default). */
export function loadServiceTimer() {
  const stored = getJson('serviceTimer', {});
  const mode = stored?.mode === 'up' ? 'up' : 'down';
  const ms = Number(stored?.durationMs);
  return fresh(mode, Number.isFinite(ms) && ms > 0 ? ms : DEFAULT_MS);
}

/**
 * Starts a stopped timer. A countdown goes on from what is left, or from its full length
 * when nothing is (so a finished countdown begins again); a stopwatch counts on from its
 * counted time. `t.durationMs` is the full length (an item's duration for timer items).
 */
export function startTimer(t, now = Date.now()) {
  if (t.running) return t;
  if (t.mode === 'down') {
    const from = t.remainingMs > 0 ? t.remainingMs : t.durationMs;
    return { ...t, running: true, remainingMs: from, endsAt: now + from, startedAt: null };
  }
  return { ...t, running: true, startedAt: now, endsAt: null };
}

export function pauseTimer(t, now = Date.now()) {
  if (!t.running) return t;
  if (t.mode === 'down') return { ...t, running: false, remainingMs: Math.max(0, t.endsAt - now), endsAt: null };
  return { ...t, running: false, elapsedMs: t.elapsedMs + (now - t.startedAt), startedAt: null };
}

export function resetTimer(t) {
  return save(fresh(t.mode, t.durationMs));
}

export function setTimerMode(t, mode) {
  return save(fresh(mode === 'up' ? 'up' : 'down', t.durationMs));
}

export function setTimerDuration(t, ms) {
  return save(fresh(t.mode, ms));
}

/** The widget record of a timer state (the service timer has no target and no title). */
export function timerWidget(t) {
  return {
    type: 'timer',
    mode: t.mode,
    target: null,
    running: !!t.running,
    endsAt: t.endsAt ?? null,
    remainingMs: t.remainingMs ?? 0,
    startedAt: t.startedAt ?? null,
    elapsedMs: t.elapsedMs ?? 0,
  };
}

/** "Pause" while running; "Resume" once started before; else "Start". */
export function timerButtonLabel(t) {
  if (t.running) return 'Pause';
  const started = t.mode === 'down' ? t.remainingMs < t.durationMs : t.elapsedMs > 0;
  return started ? 'Resume' : 'Start';
}

/** Start or pause, whichever the first button says. */
export function toggleTimer(t, now = Date.now()) {
  return t.running ? pauseTimer(t, now) : startTimer(t, now);
}

/**
 * The "Service timer" strip of a Live pane. Every pane has one; they all show the store's
 * `serviceTimer`, and a change in one goes through the store to the others and the screens.
 */
export function createServiceTimerSection(store) {
  const bag = createDisposables();
  const tick = bag.add(createTick());
  const text = h('span', { class: 'timer-text', role: 'timer', 'aria-live': 'off' });
  const toggle = h('button', { type: 'button', class: 'btn small timer-strip-toggle', 'aria-expanded': 'false' }, h('span', { class: 'timer-strip-title' }, 'Service timer'), text);
  const startButton = h('button', { type: 'button', class: 'btn small' }, 'Start');
  const resetButton = h('button', { type: 'button', class: 'btn small' }, 'Reset');
  const modeSelect = bag.add(
    createSelect({
      label: 'Timer type',
      onChange: (mode) => change(setTimerMode(current(), mode)),
    }),
  );
  modeSelect.setOptions([
    { value: 'down', label: 'Countdown' },
    { value: 'up', label: 'Stopwatch' },
  ]);
  const minutes = h('input', { class: 'input timer-minutes', type: 'text', inputmode: 'numeric', maxlength: 4, 'aria-label': 'Minutes' });
  const minutesField = h('label', { class: 'timer-minutes-field' }, minutes, ' min');
  const controls = h('div', { class: 'timer-controls', hidden: true }, startButton, resetButton, modeSelect.el, minutesField);
  const el = h('div', { class: 'service-timer' }, toggle, controls);

  const current = () => store.get().serviceTimer ?? loadServiceTimer();
  const change = (next) => store.set({ serviceTimer: next });

  function commitMinutes() {
    const t = current();
    const value = Number(minutes.value.trim());
    if (minutes.value.trim() !== '' && value >= 1 && value <= 1440) {
      const ms = Math.round(value * 60000);
      if (ms !== t.durationMs) change(setTimerDuration(t, ms));
      else draw();
    } else {
      draw(); // puts the field back to the current length
    }
  }

  function draw() {
    const t = current();
    const { text: shown, done } = widgetTime(timerWidget(t));
    text.textContent = shown;
    el.classList.toggle('done', t.mode === 'down' && done);
    startButton.textContent = timerButtonLabel(t);
    modeSelect.setValue(t.mode);
    minutesField.hidden = t.mode !== 'down';
    if (document.activeElement !== minutes) minutes.value = String(Math.round(t.durationMs / 60000));
    const open = !!store.get().timerOpen;
    controls.hidden = !open;
    toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
    schedule();
  }

  // One redraw at the next whole second, only while the timer runs and the strip can be seen.
  function schedule() {
    const t = current();
    if (t.running && el.isConnected && el.getClientRects().length > 0) tick.next(draw);
    else tick.stop();
  }

  bag.add(listen(toggle, 'click', () => {
    const open = !store.get().timerOpen;
    setPref('timerOpen', open ? '1' : '0');
    store.set({ timerOpen: open });
  }));
  bag.add(listen(startButton, 'click', () => change(toggleTimer(current()))));
  bag.add(listen(resetButton, 'click', () => change(resetTimer(current()))));
  bag.add(listen(minutes, 'change', commitMinutes));
  bag.add(listen(minutes, 'keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      commitMinutes();
    }
  }));
  bag.add(store.subscribe((_, keys) => {
    if (keys.some((k) => k === 'serviceTimer' || k === 'timerOpen' || k === 'tab')) draw();
  }));
  draw();

  return {
    el,
    draw,
    dispose() {
      bag.dispose();
      el.remove();
    },
  };
}
