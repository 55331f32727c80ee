// One answer to "does this element take typed text?" for shortcuts, the console and the
// desktop feel: a wrong answer either eats a typed letter as a shortcut or blocks a key.
import { afterEach, describe, expect, it } from 'vitest';
import { dialogOpen, isTextField } from '../../../ui/js/core/focus.js';

afterEach(() => document.body.replaceChildren());

function make(html) {
  document.body.innerHTML = html;
  return document.body.firstElementChild;
}

describe('isTextField', () => {
  it.each([
    ['<input>', true],
    ['<input type="search">', true],
    ['<input type="NUMBER">', true],
    ['<textarea></textarea>', true],
    ['<input type="checkbox">', false],
    ['<input type="range">', false],
    ['<input type="button">', false],
    ['<input type="file">', false],
    ['<button>Go</button>', false],
    ['<div tabindex="0"></div>', false],
  ])('%s → %s', (html, expected) => {
    expect(isTextField(make(html))).toBe(expected);
  });

  it('answers false for no element at all', () => {
    expect(isTextField(null)).toBe(false);
    expect(isTextField(document.createTextNode('x'))).toBe(false);
  });
});

describe('dialogOpen', () => {
  it('is true while a modal backdrop is on the page', () => {
    expect(dialogOpen()).toBe(false);
    make('<div class="modal-backdrop"></div>');
    expect(dialogOpen()).toBe(true);
  });
});
