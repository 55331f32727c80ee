// The timer buttons of the Events tab: shown only for a timer that counts up or down (not one
// "until" a clock time), Start/Pause/Resume/Reset walk its state, and the screens hear of it
// only while that timer item is the one live.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStore } from '../../../ui/js/core/store.js';
import { createTimerItems } from '../../../ui/js/events/timer-items.js';
import { resolveSlides } from '../../../ui/js/events/event-live.js';

const timer = (id, mode) => ({ id, kind: 'timer', timer_mode: mode, duration_secs: 300, custom_title: 'Countdown', missing: false });
const ITEMS = [timer(41, 'down'), timer(42, 'until'), { id: 43, kind: 'slide', title: 'Notices' }, timer(44, 'up')];

let parts;
let store;
let setLive;
let view;
let timers;
beforeEach(() => {
  store = createStore({ live: null });
  setLive = vi.fn((live) => store.set({ live }));
  view = { items: ITEMS, shown: 0 };
  timers = new Map();
  parts = createTimerItems({ store, setLive, view, timers });
  document.body.append(...parts.buttons);
});

afterEach(() => {
  vi.useRealTimers();
  parts.dispose();
  document.body.replaceChildren();
});

const [start, reset] = [() => parts.buttons[0], () => parts.buttons[1]];

it.each([
  ['a countdown', 0, true],
  ['a timer until a clock time', 1, false],
  ['a text slide', 2, false],
  ['a timer that counts up', 3, true],
  ['nothing shown', -1, false],
])('the buttons for %s: %s', (_, shown, has) => {
  view.shown = shown;
  parts.paint();
  expect([start().hidden, reset().hidden]).toEqual([!has, !has]);
  expect(parts.toggle()).toBe(has);
  if (!has) expect(timers.size).toBe(0);
});

describe('walking a timer', () => {
  it('Start, Pause, Resume, then Reset back to a fresh Start', () => {
    // The timer's clock is held, so it has run exactly a second when paused.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2027-01-03T10:00:00Z'));
    parts.paint();
    expect(start().textContent).toBe('Start');
    start().click();
    expect(timers.get(41).running).toBe(true);
    expect(start().textContent).toBe('Pause');
    vi.setSystemTime(new Date('2027-01-03T10:00:01Z'));
    parts.toggle();
    expect(timers.get(41).remainingMs).toBe(299000);
    expect(timers.get(41).running).toBe(false);
    expect(start().textContent).toBe('Resume');
    reset().click();
    expect(timers.has(41)).toBe(false);
    expect(start().textContent).toBe('Start');
  });

  it.each([
    ['is live: the screens follow it', '41:0', true],
    ['is not the one live: the screens are left alone', '43:0', false],
  ])('while the timer item %s', (_, key, follows) => {
    store.set({ live: { kind: 'event', key, index: 0, widget: null } });
    parts.toggle();
    if (!follows) {
      expect(setLive).not.toHaveBeenCalled();
      return;
    }
    expect(setLive).toHaveBeenCalledTimes(1);
    expect(setLive.mock.calls[0][0]).toMatchObject({ key, widget: { type: 'timer', mode: 'down', running: true, title: 'Countdown' } });
    reset().click();
    expect(setLive.mock.calls[1][0].widget).toMatchObject({ running: false, remainingMs: 300000 });
  });
});

describe("the timer slide's line follows the timer", () => {
  it.each([
    [
      'a countdown',
      0,
      [
        "Counts down from 5:00. Use Start in this pane's header.",
        "Counting down from 5:00. Pause in this pane's header stops it.",
        "Paused. Resume in this pane's header goes on; Reset starts again from 5:00.",
        "Counts down from 5:00. Use Start in this pane's header.",
      ],
    ],
    [
      'a stopwatch',
      3,
      [
        'Stopwatch: counts up from 0:00 when you press Start.',
        "Stopwatch: counting up. Pause in this pane's header stops it.",
        "Stopwatch: paused. Resume in this pane's header goes on; Reset goes back to 0:00.",
        'Stopwatch: counts up from 0:00 when you press Start.',
      ],
    ],
  ])('%s: before Start, counting, paused, reset', async (_, shown, lines) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2027-01-03T10:00:00Z'));
    parts.dispose();
    const item = { ...ITEMS[shown], subtitle: shown === 0 ? 'Timer \u00b7 Countdown 5:00' : 'Timer \u00b7 Stopwatch' };
    const onSummary = vi.fn();
    view = { items: ITEMS.map((it, i) => (i === shown ? item : it)), shown, slides: await resolveSlides(item, { call: () => null }) };
    parts = createTimerItems({ store, setLive, view, timers, onSummary });
    const seen = [];
    const look = () => seen.push(view.slides[0].summary);
    parts.paint();
    look();
    start().click();
    look();
    vi.setSystemTime(new Date('2027-01-03T10:00:01Z'));
    start().click();
    look();
    reset().click();
    look();
    expect(seen).toEqual(lines);
    // Each change of the line asks for the slides to be drawn again; a repaint with none does not.
    expect(onSummary).toHaveBeenCalledTimes(3);
    parts.paint();
    expect(onSummary).toHaveBeenCalledTimes(3);
  });
});
