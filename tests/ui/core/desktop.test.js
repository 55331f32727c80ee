import { describe, it, expect, beforeAll, afterEach } from 'vitest';
import { initDesktopFeel } from '../../../ui/js/core/desktop.js';

beforeAll(() => initDesktopFeel());
afterEach(() => document.body.replaceChildren());

function fire(target, event) {
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

const add = (tag, props = {}) => document.body.appendChild(Object.assign(document.createElement(tag), props));

describe('initDesktopFeel', () => {
  it.each([
    ['a div', () => add('div'), true],
    ['a text input', () => add('input', { type: 'text' }), false],
    ['a text area', () => add('textarea'), false],
  ])('the context menu on %s is suppressed: %s', (_, make, prevented) => {
    expect(fire(make(), new MouseEvent('contextmenu', { bubbles: true, cancelable: true }))).toBe(prevented);
  });

  it.each(['dragstart', 'dragover', 'drop'])('%s never does its default, so a dropped file never opens', (type) => {
    expect(fire(add('div'), new Event(type, { bubbles: true, cancelable: true }))).toBe(true);
  });

  // happy-dom's WheelEvent has no modifier keys, so the wheel events get theirs by hand.
  const wheel = (ctrlKey) => Object.defineProperty(new Event('wheel', { bubbles: true, cancelable: true }), 'ctrlKey', { value: ctrlKey });
  const key = (k, mods = {}) => new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...mods });

  it.each([
    ['Ctrl+wheel (pinch zoom)', true, () => wheel(true)],
    ['a plain wheel', false, () => wheel(false)],
    ['Ctrl+=', true, () => key('=', { ctrlKey: true })],
    ['Ctrl++', true, () => key('+', { ctrlKey: true })],
    ['Cmd+-', true, () => key('-', { metaKey: true })],
    ['Ctrl+0', true, () => key('0', { ctrlKey: true })],
    ['a plain 0', false, () => key('0')],
  ])('zoom: %s is prevented: %s', (_, prevented, make) => {
    expect(fire(add('div'), make())).toBe(prevented);
  });

  it('a click on a link (or inside one) never navigates', () => {
    const link = add('a', { href: 'https://example.org/' });
    const inner = link.appendChild(document.createElement('span'));
    expect(fire(inner, new MouseEvent('click', { bubbles: true, cancelable: true }))).toBe(true);
    expect(fire(add('button'), new MouseEvent('click', { bubbles: true, cancelable: true }))).toBe(false);
  });
});
