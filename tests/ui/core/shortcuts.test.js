import { describe, it, expect, beforeAll, afterEach, vi } from 'vitest';
import fs from 'node:fs';
import path from 'node:path';
import { initShortcuts, on, BINDINGS, keyTip, shortcutTip } from '../../../ui/js/core/shortcuts.js';

const ACTIONS = BINDINGS.map(([action]) => action);
let offs = [];
let fired = [];

// Registers a recording handler on every action, so a test sees which action a key reached.
function recordAll(result) {
  for (const action of ACTIONS) {
    offs.push(
      on(action, () => {
        fired.push(action);
        return result;
      }),
    );
  }
}

function press(key, mods = {}, target = document.activeElement ?? document.body) {
  const event = new KeyboardEvent('keydown', {
    key,
    bubbles: true,
    cancelable: true,
    ctrlKey: !!mods.ctrl,
    metaKey: !!mods.meta,
    shiftKey: !!mods.shift,
    altKey: !!mods.alt,
    isComposing: !!mods.composing,
  });
  (target ?? document.body).dispatchEvent(event);
  return event;
}

function platform(name) {
  vi.spyOn(navigator, 'platform', 'get').mockReturnValue(name);
}

beforeAll(() => initShortcuts());

afterEach(() => {
  for (const off of offs) off();
  offs = [];
  fired = [];
  document.body.replaceChildren();
  vi.restoreAllMocks();
});

describe('key dispatch on Linux (Mod = Ctrl)', () => {
  it.each([
    ['f', { ctrl: true }, 'search.focus'],
    ['k', { ctrl: true }, 'search.focus'],
    ['ArrowRight', {}, 'slide.next'],
    ['PageDown', {}, 'slide.next'],
    ['PageUp', {}, 'slide.prev'],
    ['1', { ctrl: true }, 'tab.events'],
    ['6', { ctrl: true }, 'tab.screens'],
    ['T', { ctrl: true, shift: true }, 'timer.toggle'],
    ['ArrowUp', { alt: true }, 'item.up'],
    ['ArrowDown', { alt: true }, 'item.down'],
    ['b', { ctrl: true }, 'output.black'],
    ['Backspace', { ctrl: true }, 'output.clear'],
    [',', { ctrl: true }, 'settings.open'],
    ['A', { ctrl: true, shift: true }, 'event.add'],
    ['e', { ctrl: true }, 'song.edit'],
    ['c', {}, 'slide.jump'],
    ['7', {}, 'slide.jump'],
    ['Delete', {}, 'item.delete'],
    ['Backspace', {}, 'item.delete'],
    ['Escape', {}, 'escape'],
  ])('%s with %o fires %s and consumes the key', (key, mods, action) => {
    platform('Linux x86_64');
    recordAll(undefined);
    const event = press(key, mods);
    expect(fired).toEqual([action]);
    expect(event.defaultPrevented).toBe(true);
  });

  it.each([
    ['Shift+ArrowRight (Shift is not part of the binding)', 'ArrowRight', { shift: true }],
    ['Meta+b (Meta is no modifier here)', 'b', { meta: true }],
    ['Ctrl+Alt+b', 'b', { ctrl: true, alt: true }],
    ['Shift+c', 'C', { shift: true }],
    ['Ctrl+Shift+b', 'B', { ctrl: true, shift: true }],
    ['Ctrl+ArrowRight', 'ArrowRight', { ctrl: true }],
    ['an unbound key', 'F5', {}],
    ['a key inside an input-method composition', 'c', { composing: true }],
  ])('%s matches nothing', (_, key, mods) => {
    platform('Linux x86_64');
    recordAll(undefined);
    const event = press(key, mods);
    expect(fired).toEqual([]);
    expect(event.defaultPrevented).toBe(false);
  });
});

describe('key dispatch on macOS (Mod = Cmd)', () => {
  it.each([
    ['MacIntel', 'b', { meta: true }, ['output.black']],
    ['MacIntel', 'b', { ctrl: true }, []],
    ['iPad', 'e', { meta: true }, ['song.edit']],
    ['iPhone', '2', { ctrl: true }, []],
  ])('on %s, %s with %o fires %o', (name, key, mods, expected) => {
    platform(name);
    recordAll(undefined);
    press(key, mods);
    expect(fired).toEqual(expected);
  });
});

describe('text fields, handled keys and dialogs', () => {
  function focusField(tag = 'input', type = 'text') {
    const el = document.createElement(tag);
    if (tag === 'input') el.type = type;
    document.body.append(el);
    el.focus();
    return el;
  }

  it.each([
    ['input', 'text'],
    ['input', 'search'],
    ['textarea', null],
  ])('typing c into a %s %s never fires slide.jump', (tag, type) => {
    platform('Linux x86_64');
    recordAll(undefined);
    const field = focusField(tag, type);
    const event = press('c', {}, field);
    expect(fired).toEqual([]);
    expect(event.defaultPrevented).toBe(false);
  });

  it('a check box is not a text field, so plain keys still work there', () => {
    platform('Linux x86_64');
    recordAll(undefined);
    const box = focusField('input', 'checkbox');
    press('ArrowRight', {}, box);
    expect(fired).toEqual(['slide.next']);
  });

  it.each([
    ['e', { ctrl: true }, 'song.edit'],
    ['Escape', {}, 'escape'],
  ])('%s in a text field still fires %s (global)', (key, mods, action) => {
    platform('Linux x86_64');
    recordAll(undefined);
    const field = focusField();
    press(key, mods, field);
    expect(fired).toEqual([action]);
  });

  it('a plain key the focused element already handled is left alone; Mod keys are not', () => {
    platform('Linux x86_64');
    recordAll(undefined);
    const list = document.createElement('div');
    list.tabIndex = 0;
    list.addEventListener('keydown', (e) => e.preventDefault());
    document.body.append(list);
    list.focus();
    press('ArrowRight', {}, list);
    expect(fired).toEqual([]);
    press('b', { ctrl: true }, list);
    expect(fired).toEqual(['output.black']);
  });

  it('with a modal dialog open, Mod+1 does nothing and Escape reaches the newest handler first', () => {
    platform('Linux x86_64');
    const calls = [];
    offs.push(on('tab.events', () => calls.push('tab')));
    offs.push(on('escape', () => calls.push('console escape')));
    const backdrop = document.createElement('div');
    backdrop.className = 'modal-backdrop';
    document.body.append(backdrop);
    offs.push(on('escape', () => calls.push('dialog escape')));
    const tab = press('1', { ctrl: true });
    expect(tab.defaultPrevented).toBe(false);
    press('Escape');
    expect(calls).toEqual(['dialog escape']);
  });
});

describe('handlers', () => {
  it('run newest first; false passes the key on to the older one', () => {
    platform('Linux x86_64');
    const calls = [];
    offs.push(on('slide.next', () => calls.push('old')));
    offs.push(
      on('slide.next', () => {
        calls.push('new');
        return false;
      }),
    );
    const event = press('ArrowRight');
    expect(calls).toEqual(['new', 'old']);
    expect(event.defaultPrevented).toBe(true);
  });

  it('when every handler declines, the key is not consumed', () => {
    platform('Linux x86_64');
    offs.push(on('slide.next', () => false));
    offs.push(on('slide.next', () => false));
    expect(press('ArrowRight').defaultPrevented).toBe(false);
  });

  it('the function returned by on removes exactly that registration', () => {
    platform('Linux x86_64');
    const calls = [];
    const fn = () => calls.push('shared');
    const offFirst = on('output.black', fn);
    offs.push(on('output.black', fn));
    offFirst();
    offFirst(); // a second call removes nothing more
    press('b', { ctrl: true });
    expect(calls).toEqual(['shared']);
  });
});

describe('tooltips that name keys', () => {
  it.each([
    ['Settings', 'settings.open', false, 'Settings (Ctrl+,)'],
    ['Settings', 'settings.open', true, 'Settings (\u2318,)'],
    ['Black screen', 'output.black', false, 'Black screen (Ctrl+B)'],
    ['Add to an event', 'event.add', false, 'Add to an event (Ctrl+Shift+A)'],
    ['Add to an event', 'event.add', true, 'Add to an event (\u2318\u21e7A)'],
    ['Move up', 'item.up', false, 'Move up (Alt+\u2191)'],
    ['Remove', 'item.delete', false, 'Remove (Delete)'],
  ])('%s for %s (Mac: %s) reads %j', (text, action, mac, want) => expect(shortcutTip(text, action, mac)).toBe(want));

  it('names the keys a view handles itself the same way, and refuses an action that has none', () => {
    expect(keyTip('Redo', 'Mod+Shift+z', false)).toBe('Redo (Ctrl+Shift+Z)');
    expect(keyTip('Redo', 'Mod+Shift+z', true)).toBe('Redo (\u2318\u21e7Z)');
    expect(() => shortcutTip('Nothing', 'no.such.action')).toThrow(/no\.such\.action/);
  });

  // Key names typed by hand drift apart ("Cmd/Ctrl+," beside "Ctrl+B"): the pages' scripts
  // name keys only through shortcutTip / keyTip / keyLabel.
  it('no page script writes a key name into a tooltip or hint by hand', () => {
    const root = path.resolve(process.cwd(), 'ui/js');
    const files = fs.readdirSync(root, { recursive: true }).filter((f) => f.endsWith('.js') && !f.endsWith('shortcuts.js'));
    const found = [];
    for (const file of files) {
      const text = fs.readFileSync(path.join(root, file), 'utf8');
      // Only string literals count; comments may name keys.
      for (const m of text.matchAll(/(['"`])(?:(?!\1)[^\\\n]|\\.)*?\b(?:Cmd|Ctrl|Alt)\+(?:(?!\1)[^\n])*?\1/g)) {
        const line = text.slice(text.lastIndexOf('\n', m.index) + 1, m.index);
        // A binding handed to keyTip ('Alt+ArrowUp') is the registry's spelling, not a name.
        const binding = /^(['"`])(?:(?:Mod|Shift|Alt)\+)+[A-Za-z0-9,]+\1$/.test(m[0]);
        if (!binding && !line.trimStart().startsWith('//') && !line.includes('* ')) found.push(`${file}: ${m[0]}`);
      }
    }
    expect(found).toEqual([]);
  });
});
