import { beforeEach, describe, expect, it, vi } from 'vitest';
import { allTransposes, getTranspose, setTranspose, songOptions, wrapSemitones } from '../../../ui/js/live/transpose.js';
import { createTransposeControl, keyLabel } from '../../../ui/js/live/transpose-control.js';
import { createStore } from '../../../ui/js/core/store.js';

beforeEach(() => localStorage.clear());

describe('setTranspose', () => {
  it.each([
    [0, 0], [6, 6], [7, -5], [-5, -5], [-6, 6], [12, 0], [13, 1], [-13, -1], [24, 0], [11, -1],
  ])('stores %i as %i', (given, want) => {
    expect(setTranspose(3, given)).toBe(want);
    expect(getTranspose(3)).toBe(want);
    expect(wrapSemitones(given)).toBe(want);
  });

  it('keeps one entry per song and drops it at zero', () => {
    setTranspose(1, 2);
    setTranspose(2, -3);
    expect(allTransposes()).toEqual({ 1: 2, 2: -3 });
    setTranspose(1, 0);
    expect(allTransposes()).toEqual({ 2: -3 });
    expect(JSON.parse(localStorage.getItem('transpose'))).toEqual({ 2: -3 });
  });

  it('reads garbage in storage as no change', () => {
    localStorage.setItem('transpose', '[1,2]');
    expect(getTranspose(0)).toBe(0);
    localStorage.setItem('transpose', '{"4":"x"}');
    expect(getTranspose(4)).toBe(0);
  });

  it('gives get_song null for no line limit and no key change', () => {
    const store = createStore({ display: { maxLines: 0 } });
    expect(songOptions(store, 8)).toEqual({ maxLines: null, transpose: null });
    setTranspose(8, -2);
    store.set({ display: { maxLines: 4 } });
    expect(songOptions(store, 8)).toEqual({ maxLines: 4, transpose: -2 });
  });
});

describe('the key control', () => {
  const song = (key, original) => ({ id: 9, key, original_key: original });
  it.each([
    ['no change, key known', 0, song('G', 'G'), 'Key G', 'The original key'],
    ['no change, no key', 0, song(null, null), 'Original key', 'The original key'],
    ['up two', 2, song('A', 'G'), 'G \u2192 A', '+2 from the original. Click to go back.'],
    ['down three', -3, song('E', 'G'), 'G \u2192 E', '\u22123 from the original. Click to go back.'],
    ['changed without a key', 4, song(null, null), '+4 semitones', '+4 from the original. Click to go back.'],
    ['changed, key not a chord', -1, song('G major', null), '\u22121 semitones', '\u22121 from the original. Click to go back.'],
  ])('%s', (_, n, s, text, title) => {
    expect(keyLabel(n, s)).toEqual({ text, title });
  });

  it('stays hidden without chords and wraps from +6 to −5', () => {
    const onChange = vi.fn();
    const control = createTransposeControl({ onChange });
    control.show(song('C', 'C'), false);
    expect(control.el.hidden).toBe(true);
    control.show(song('C', 'C'), true);
    expect(control.el.hidden).toBe(false);
    const [down, label, up] = control.el.querySelectorAll('button');
    for (let i = 0; i < 6; i += 1) up.click();
    expect(getTranspose(9)).toBe(6);
    up.click();
    expect(getTranspose(9)).toBe(-5);
    expect(onChange).toHaveBeenCalledTimes(7);
    expect(onChange).toHaveBeenLastCalledWith(9);
    down.click();
    expect(getTranspose(9)).toBe(6);
    // The caller reloads the song in its new key and shows it again.
    control.show(song('F#', 'C'), true);
    expect(label.textContent).toBe('C \u2192 F#');
    expect(label.title).toBe('+6 from the original. Click to go back.');
    label.click();
    expect(getTranspose(9)).toBe(0);
    expect(label.textContent).toBe('Key C');
    // Resetting what is already the original is no change.
    label.click();
    expect(onChange).toHaveBeenCalledTimes(9);
    control.dispose();
    up.click();
    expect(getTranspose(9)).toBe(0);
  });
});
