import { describe, it, expect } from 'vitest';
import { widgetTime } from '../../../ui/js/stage/index.js';

// Local times: the clock reads the local wall clock, so build stamps in local time.
const at = (h, m, s = 0, ms = 0) => new Date(2024, 4, 12, h, m, s, ms).getTime();
const T = at(10, 0);

describe('clock', () => {
  it.each([
    ['24h', false, at(9, 5), '09:05'],
    ['24h', true, at(23, 59, 7), '23:59:07'],
    ['24h', false, at(0, 0), '00:00'],
    ['12h', false, at(0, 5), '12:05 AM'],
    ['12h', false, at(12, 0), '12:00 PM'],
    ['12h', false, at(11, 59, 59), '11:59 AM'],
    ['12h', true, at(13, 7, 9), '1:07:09 PM'],
  ])('%s seconds=%s → %s', (format, seconds, now, text) => {
    expect(widgetTime({ type: 'clock', format, seconds }, now)).toEqual({ text, done: false });
  });
});

describe('countdown', () => {
  const running = (endsAt) => ({ type: 'timer', mode: 'down', running: true, endsAt, remainingMs: 300000 });

  it.each([
    ['full five minutes', T, '05:00', false],
    ['one second in', T + 1000, '04:59', false],
    ['half a second before the end', T + 299500, '00:01', false],
    ['at zero', T + 300000, '00:00', true],
    ['long past zero', T + 900000, '00:00', true],
  ])('started with 300 s: %s', (_, now, text, done) => {
    expect(widgetTime(running(T + 300000), now)).toEqual({ text, done });
  });

  it.each([
    [61200, '01:02'],
    [3600000, '1:00:00'],
    [3599999, '1:00:00'],
    [3599000, '59:59'],
    [36000000 + 61000, '10:01:01'],
    [1, '00:01'],
  ])('paused with %i ms left shows %s', (remainingMs, text) => {
    expect(widgetTime({ type: 'timer', mode: 'down', running: false, endsAt: null, remainingMs }, T)).toEqual({
      text,
      done: false,
    });
  });

  it('a paused countdown with nothing left is done', () => {
    expect(widgetTime({ type: 'timer', mode: 'down', running: false, remainingMs: 0 }, T).done).toBe(true);
  });
});

describe('countdown to a clock time', () => {
  it.each([
    ['10:30', at(10, 0), '30:00', false],
    ['10:30', at(10, 29, 59, 1), '00:01', false],
    ['10:30', at(10, 45), '00:00', true],
    ['23:00', at(10, 0), '13:00:00', false],
    ['not a time', at(10, 0), '00:00', true],
  ])('until %s at %i shows %s', (target, now, text, done) => {
    expect(widgetTime({ type: 'timer', mode: 'until', target, running: false }, now)).toEqual({ text, done });
  });
});

describe('stopwatch', () => {
  it.each([
    ['paused after 61.9 s', { running: false, elapsedMs: 61900, startedAt: null }, T, '01:01'],
    ['running 0.999 s', { running: true, elapsedMs: 0, startedAt: T }, T + 999, '00:00'],
    ['running, with earlier time', { running: true, elapsedMs: 59000, startedAt: T }, T + 2500, '01:01'],
    ['an hour', { running: false, elapsedMs: 3600000 }, T, '1:00:00'],
  ])('%s shows %s and is never done', (_, state, now, text) => {
    expect(widgetTime({ type: 'timer', mode: 'up', ...state }, now)).toEqual({ text, done: false });
  });
});

it.each([null, undefined, {}])('a missing widget %o shows 00:00', (w) => {
  expect(widgetTime(w, T).text).toBe('00:00');
});
