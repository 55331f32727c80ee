// The service timer's state changes and the strip that drives them. The state carries
// absolute time stamps; the text at any moment comes from widgetTime, as on the screens.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createServiceTimerSection,
  loadServiceTimer,
  pauseTimer,
  resetTimer,
  setTimerDuration,
  setTimerMode,
  startTimer,
  timerButtonLabel,
  timerWidget,
} from '../../../ui/js/live/service-timer.js';
import { widgetTime } from '../../../ui/js/stage/index.js';
import { createStore } from '../../../ui/js/core/store.js';
import { watchLeaks } from '../leaks.js';

const text = (t, now) => widgetTime(timerWidget(t), now).text;
const T0 = Date.UTC(2026, 0, 4, 9, 0, 0);

beforeEach(() => localStorage.clear());

describe('loadServiceTimer', () => {
  it.each([
    ['nothing saved', null, { mode: 'down', durationMs: 300000 }],
    ['a saved stopwatch', { mode: 'up', durationMs: 60000 }, { mode: 'up', durationMs: 60000 }],
    ['an unknown mode reads as a countdown', { mode: 'sideways', durationMs: 60000 }, { mode: 'down', durationMs: 60000 }],
    ['a length that is not positive reads as the default', { mode: 'down', durationMs: -5 }, { mode: 'down', durationMs: 300000 }],
    ['a length that is not a number reads as the default', { mode: 'down', durationMs: 'soon' }, { mode: 'down', durationMs: 300000 }],
  ])('%s', (_, saved, expected) => {
    if (saved) localStorage.setItem('serviceTimer', JSON.stringify(saved));
    const t = loadServiceTimer();
    expect(t).toMatchObject({ ...expected, running: false, remainingMs: expected.durationMs, elapsedMs: 0 });
  });
});

describe('countdown', () => {
  const fresh = () => setTimerDuration(loadServiceTimer(), 300000);

  it('runs from its length to zero and is done there', () => {
    const t = startTimer(fresh(), T0);
    expect([0, 1000, 299500, 300000].map((d) => text(t, T0 + d))).toEqual(['05:00', '04:59', '00:01', '00:00']);
    expect(widgetTime(timerWidget(t), T0 + 300000).done).toBe(true);
    expect(timerButtonLabel(t)).toBe('Pause');
  });

  it('pausing keeps what is left, and resuming goes on from there', () => {
    let t = startTimer(fresh(), T0);
    t = pauseTimer(t, T0 + 150000);
    expect(t).toMatchObject({ running: false, remainingMs: 150000, endsAt: null });
    expect(text(t, T0 + 999999)).toBe('02:30'); // a paused timer does not move
    expect(timerButtonLabel(t)).toBe('Resume');
    t = startTimer(t, T0 + 200000);
    expect(text(t, T0 + 200000)).toBe('02:30');
    expect(text(t, T0 + 201000)).toBe('02:29');
  });

  it('starting a finished countdown starts from its full length', () => {
    let t = pauseTimer(startTimer(fresh(), T0), T0 + 400000);
    expect(t.remainingMs).toBe(0);
    t = startTimer(t, T0 + 500000);
    expect(text(t, T0 + 500000)).toBe('05:00');
  });

  it('start while running and pause while stopped change nothing', () => {
    const running = startTimer(fresh(), T0);
    expect(startTimer(running, T0 + 5000)).toBe(running);
    const stopped = fresh();
    expect(pauseTimer(stopped, T0)).toBe(stopped);
  });

  it('reset, a new mode and a new length give a fresh timer and are remembered', () => {
    const started = startTimer(fresh(), T0);
    expect(resetTimer(started)).toMatchObject({ running: false, remainingMs: 300000, endsAt: null });
    const up = setTimerMode(started, 'up');
    expect(up).toMatchObject({ mode: 'up', running: false, elapsedMs: 0 });
    expect(JSON.parse(localStorage.getItem('serviceTimer'))).toEqual({ mode: 'up', durationMs: 300000 });
    expect(setTimerDuration(started, 600000)).toMatchObject({ running: false, remainingMs: 600000 });
  });

  it('never changes the state it was given', () => {
    const t = Object.freeze(fresh());
    const started = startTimer(t, T0);
    expect(() => pauseTimer(Object.freeze(started), T0 + 1)).not.toThrow();
    expect(t.running).toBe(false);
  });
});

describe('stopwatch and count to a clock time', () => {
  it('a stopwatch paused after 61.9 seconds shows 01:01 and counts on when resumed', () => {
    let t = startTimer(setTimerMode(loadServiceTimer(), 'up'), T0);
    t = pauseTimer(t, T0 + 61900);
    expect(text(t, T0 + 90000)).toBe('01:01');
    t = startTimer(t, T0 + 100000);
    expect(text(t, T0 + 110000)).toBe('01:11');
  });

  it('a count to a clock time already passed shows zero and is done', () => {
    const at = new Date(2026, 0, 4, 10, 45, 0).getTime();
    expect(widgetTime({ type: 'timer', mode: 'until', target: '10:30' }, at)).toEqual({ text: '00:00', done: true });
    expect(widgetTime({ type: 'timer', mode: 'until', target: '10:30' }, new Date(2026, 0, 4, 10, 29, 0).getTime()).text).toBe('01:00');
  });
});

describe('createServiceTimerSection', () => {
  let section = null;
  afterEach(() => {
    section?.dispose();
    section = null;
    vi.useRealTimers();
  });

  function mount() {
    const store = createStore({ serviceTimer: loadServiceTimer(), timerOpen: true });
    section = createServiceTimerSection(store);
    document.body.append(section.el);
    return { store, el: section.el };
  }

  it('shows the timer, and Start/Pause go through the store', () => {
    // The clock is held: a pause in the same millisecond as its start would leave nothing
    // counted, and the button would rightly say Start again.
    vi.useFakeTimers({ toFake: ['Date'], now: T0 });
    const { store, el } = mount();
    expect(el.querySelector('.timer-text').textContent).toBe('05:00');
    const start = [...el.querySelectorAll('button')].find((b) => b.textContent === 'Start');
    start.click();
    expect(store.get().serviceTimer.running).toBe(true);
    expect(start.textContent).toBe('Pause');
    vi.setSystemTime(T0 + 1000);
    start.click();
    expect(store.get().serviceTimer.running).toBe(false);
    expect(start.textContent).toBe('Resume');
  });

  it.each([
    ['10', 600000, '10'],
    ['0', 300000, '5'],
    ['2000', 300000, '5'],
    ['abc', 300000, '5'],
  ])('typing %j into minutes gives %i ms and shows %j', (typed, ms, shown) => {
    const { store, el } = mount();
    const field = el.querySelector('.timer-minutes');
    field.value = typed;
    field.dispatchEvent(new Event('change'));
    expect(store.get().serviceTimer.durationMs).toBe(ms);
    expect(field.value).toBe(shown);
  });

  it('leaves nothing behind when disposed', () => {
    const leaks = watchLeaks();
    const store = createStore({ serviceTimer: startTimer(loadServiceTimer(), Date.now()), timerOpen: false });
    const s = createServiceTimerSection(store);
    document.body.append(s.el);
    s.dispose();
    leaks.assertNone();
  });
});
