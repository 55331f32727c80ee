import { describe, it, expect, afterEach } from 'vitest';
import {
  STREAM_KEY,
  aspectFor,
  keysToStart,
  loadScreenSettings,
  screenKey,
  settingsOf,
} from '../../../ui/js/screens/screen-settings.js';

afterEach(() => localStorage.clear());

const primary = { index: 0, name: 'Display 1', width: 1920, height: 1080, x: 0, y: 0, primary: true };
const second = { index: 1, name: 'Display 2', width: 1280, height: 1024, x: 1920, y: 0, primary: false };
const third = { index: 2, name: 'Projector', width: 1024, height: 768, x: -1024, y: 0, primary: false };
const on = { on: true };

describe('screenKey', () => {
  it.each([
    [primary, 'Display 1|0,0|1920x1080'],
    [second, 'Display 2|1920,0|1280x1024'],
    [third, 'Projector|-1024,0|1024x768'],
  ])('%o → %s', (display, key) => expect(screenKey(display)).toBe(key));

  it('follows the display, not its place in the list', () => {
    expect(screenKey({ ...second, index: 5 })).toBe(screenKey(second));
    expect(screenKey({ ...second, x: 0 })).not.toBe(screenKey(second));
  });
});

describe('keysToStart', () => {
  const k = screenKey;
  it.each([
    ['nothing chosen: the first display that is not the control display', [primary, second, third], {}, [k(second)], k(second)],
    ['only the control display: it presents there', [primary], {}, [k(primary)], k(primary)],
    ['no primary reported: the first display', [{ ...second, primary: false }], {}, [k(second)], k(second)],
    ['chosen displays in list order, then the stream window', [primary, second, third], { [STREAM_KEY]: on, [k(third)]: on, [k(primary)]: on }, [k(primary), k(third), STREAM_KEY], null],
    ['the stream window alone', [primary, second], { [STREAM_KEY]: on }, [STREAM_KEY], null],
    ['a display turned off again counts as not chosen', [primary, second], { [k(primary)]: { on: false } }, [k(second)], k(second)],
    ['a chosen display that is unplugged is skipped', [primary], { [k(second)]: on }, [k(primary)], k(primary)],
    ['no displays at all', [], {}, [], null],
  ])('%s', (_, displays, all, keys, picked) => {
    expect(keysToStart(displays, all)).toEqual({ keys, picked });
  });
});

describe('aspectFor', () => {
  const k = screenKey;
  it.each([
    ['the first display with an open window, in list order', [primary, second], [k(second), k(primary)], 1920 / 1080],
    ['a 5:4 second display', [primary, second], [k(second)], 1280 / 1024],
    ['a 4:3 projector opened alongside the stream window', [third], [STREAM_KEY, k(third)], 4 / 3],
    ['the stream window alone gives 16:9', [primary, second], [STREAM_KEY], 16 / 9],
    ['nothing open leaves the aspect as it was', [primary, second], [], null],
  ])('%s', (_, displays, open, aspect) => {
    const got = aspectFor(displays, open);
    if (aspect == null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(aspect, 9);
  });
});

describe('stored screen settings', () => {
  it('fill in defaults field by field', () => {
    expect(settingsOf({ a: { themeId: 4 } }, 'a')).toEqual({ on: false, themeId: 4, bgMode: 'follow', bgColor: '#000000', shows: 'live' });
    expect(settingsOf({}, 'missing')).toEqual({ on: false, themeId: null, bgMode: 'follow', bgColor: '#000000', shows: 'live' });
  });

  it.each([['[1,2]'], ['"text"'], ['not json'], ['null']])('a stored %s reads as nothing stored', (text) => {
    localStorage.setItem('screens', text);
    expect(loadScreenSettings()).toEqual({});
  });
});
