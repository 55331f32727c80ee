// What a device keeps in its own storage: the view it shows (Stage among them) and the
// player's choices, read back after a reload; anything damaged or unknown reads as the default.
import { describe, expect, it } from 'vitest';
import { loadDevice, saveDevice } from '../../../ui/js/team/device.js';

function memoryStorage(initial = {}) {
  const data = new Map(Object.entries(initial));
  return { getItem: (k) => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, String(v)), data };
}

describe('device storage', () => {
  it.each(['chords', 'lyrics', 'stage'])('the %s view and the player’s choices survive a reload', (view) => {
    const storage = memoryStorage();
    const device = loadDevice(storage);
    Object.assign(device, { token: 'a'.repeat(64), name: 'Keys', view, transpose: -3, capo: 2, wholeSong: true, translit: 'under' });
    saveDevice(device, storage);
    expect(loadDevice(storage)).toEqual({ token: 'a'.repeat(64), name: 'Keys', view, transpose: -3, capo: 2, wholeSong: true, translit: 'under' });
  });

  it.each([
    ['nothing stored', undefined],
    ['not JSON', '{view:'],
    ['a list', '["stage"]'],
    ['unknown values', JSON.stringify({ view: 'projector', wholeSong: 'yes', transpose: 40, capo: -2, translit: 'loud' })],
  ])('%s reads as the Chords view with nothing changed', (_what, stored) => {
    const storage = memoryStorage(stored === undefined ? {} : { 'candlewick-team': stored });
    expect(loadDevice(storage)).toMatchObject({ view: 'chords', wholeSong: false, capo: 0, translit: 'off' });
    expect(Math.abs(loadDevice(storage).transpose)).toBeLessThanOrEqual(11);
  });
});
