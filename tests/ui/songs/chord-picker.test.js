import { describe, it, expect, beforeAll, afterEach } from 'vitest';
import { openChordPicker } from '../../../ui/js/songs/chord-picker.js';
import { initShortcuts } from '../../../ui/js/core/shortcuts.js';

beforeAll(() => initShortcuts());
afterEach(() => document.body.replaceChildren());

function setup(value, start, end) {
  const box = document.createElement('textarea');
  const anchor = document.createElement('button');
  document.body.append(box, anchor);
  box.value = value;
  box.setSelectionRange(start, end);
  let inserted = 0;
  openChordPicker({ anchor, box, onInsert: () => (inserted += 1) });
  return { box, inserted: () => inserted };
}

function choose(label, text) {
  document.querySelector(`.chord-popover [aria-label="${label}"]`).click();
  [...document.querySelectorAll('.select-popup .row')].find((r) => r.textContent === text).click();
}

describe('the chord picker', () => {
  it.each([
    ['Major by default, at the caret', 'Amazing grace', [8, 8], null, null, 'Amazing [C]grace', 11],
    ['a minor seventh replaces the selection', 'Amazing grace', [0, 7], 'A', 'Minor 7', '[Am7] grace', 5],
    ['a sharp root with sus4 at the end', 'la', [2, 2], 'F#', 'Sus 4', 'la[F#sus4]', 10],
  ])('%s', (_, value, [start, end], root, type, expected, caret) => {
    const { box, inserted } = setup(value, start, end);
    if (root) choose('Chord root', root);
    if (type) choose('Chord type', type);
    expect(document.querySelector('.chord-preview').textContent).toBe(expected.match(/\[[^\]]+\]/)[0]);
    [...document.querySelectorAll('.chord-popover button')].find((b) => b.textContent === 'Insert').click();
    expect(box.value).toBe(expected);
    expect([box.selectionStart, box.selectionEnd]).toEqual([caret, caret]);
    expect(inserted()).toBe(1);
    expect(document.querySelector('.chord-popover')).toBeNull();
  });

  it('Escape and Cancel close without inserting', () => {
    for (const how of ['escape', 'cancel']) {
      const { box, inserted } = setup('words', 0, 0);
      if (how === 'escape') document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      else [...document.querySelectorAll('.chord-popover button')].find((b) => b.textContent === 'Cancel').click();
      expect(document.querySelector('.chord-popover')).toBeNull();
      expect(box.value).toBe('words');
      expect(inserted()).toBe(0);
    }
  });
});
