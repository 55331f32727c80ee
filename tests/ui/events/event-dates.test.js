// An event's day is a local calendar day: the wrong day in the list or a "Next Sunday" that
// is today would send a volunteer to plan the wrong service.
import { describe, expect, it } from 'vitest';
import { longDay, nextSunday, parseDay, shortDay, today } from '../../../ui/js/events/event-dates.js';

const at = (y, m, d, h = 12) => new Date(y, m - 1, d, h);

describe('event days', () => {
  it.each([
    ['a Wednesday', at(2027, 1, 6), '2027-01-10'],
    ['a Saturday night', at(2027, 1, 9, 23), '2027-01-10'],
    ['a Sunday morning: the next week', at(2027, 1, 10, 7), '2027-01-17'],
    ['across the year end', at(2026, 12, 29), '2027-01-03'],
  ])('Next Sunday from %s', (_, now, want) => {
    expect(nextSunday(now)).toBe(want);
  });

  it('reads days as local calendar days and refuses what is no day', () => {
    expect(today(at(2027, 1, 2, 0))).toBe('2027-01-02');
    expect(parseDay('2028-02-29')?.getDate()).toBe(29);
    for (const bad of ['2027-02-29', '2027-13-01', '2027-1-10', '10/01/2027', '', null, '1899-12-31']) expect(parseDay(bad)).toBeNull();
    expect(longDay('2027-01-10')).toBe('Sunday 10 January 2027');
    expect(longDay('nonsense')).toBe('');
  });

  it('shows the year only when it is not this year', () => {
    const now = at(2027, 1, 2);
    expect(shortDay('2027-01-10', now)).toBe('Sun 10 Jan');
    expect(shortDay('2026-12-27', now)).toBe('Sun 27 Dec 2026');
    expect(shortDay(null, now)).toBe('');
  });
});
