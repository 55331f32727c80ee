// The shortcut list is made from the registry: every action is listed once, in its group,
// with the keys that really run it, and typing narrows the list.
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { BINDINGS, GROUPS, bindingLabels, dispatch, initShortcuts, keyLabel, on, shortcutGroups } from '../../../ui/js/core/shortcuts.js';
import { openShortcutHelp } from '../../../ui/js/app/shortcut-help.js';
import { createListbox } from '../../../ui/js/components/listbox.js';

beforeAll(() => initShortcuts());
let close = null;
afterEach(() => {
  close?.();
  close = null;
  document.body.replaceChildren();
});

const shownRows = () => [...document.querySelectorAll('.shortcut-row')].filter((r) => !r.hidden && !r.closest('section').hidden);
const type = (box, text) => {
  box.value = text;
  box.dispatchEvent(new Event('input'));
};

describe('the shortcut registry as a list', () => {
  it('lists every action once, each in a known group with a description', () => {
    const listed = shortcutGroups(false).flatMap((g) => g.rows.map((r) => r.action));
    expect(listed.sort()).toEqual(BINDINGS.map(([action]) => action).sort());
    for (const [action, , group, label] of BINDINGS) {
      expect(GROUPS, action).toContain(group);
      expect(label, action).toMatch(/\S/);
    }
  });

  it.each([
    ['Mod+Shift+t', false, 'Ctrl+Shift+T'],
    ['Mod+Shift+t', true, '\u2318\u21e7T'],
    ['Mod+,', false, 'Ctrl+,'],
    ['Alt+ArrowUp', false, 'Alt+\u2191'],
    ['Alt+ArrowUp', true, '\u2325\u2191'],
    ['Mod+Backspace', true, '\u2318\u232b'],
    ['PageDown', false, 'Page Down'],
    ['?', false, '?'],
  ])('%s on a Mac: %s → %s', (binding, mac, label) => {
    expect(keyLabel(binding, mac)).toBe(label);
  });

  it('shows runs of single keys as ranges', () => {
    expect(bindingLabels([...'0123456789abcdefghijklmnopqrstuvwxyz'], false)).toEqual(['0\u20139', 'A\u2013Z']);
    expect(bindingLabels(['Delete', 'Backspace'], false)).toEqual(['Delete', 'Backspace']);
  });
});

describe('the Keyboard shortcuts dialog', () => {
  it('opens on "?" with or without Shift and on F1, but "?" is text in a text field', () => {
    let opened = 0;
    const off = on('help.shortcuts', () => {
      opened += 1;
      return true;
    });
    dispatch(new KeyboardEvent('keydown', { key: '?', shiftKey: true }));
    dispatch(new KeyboardEvent('keydown', { key: '?' }));
    expect(opened).toBe(2);
    const field = document.body.appendChild(document.createElement('input'));
    field.focus();
    dispatch(new KeyboardEvent('keydown', { key: '?', shiftKey: true }));
    expect(opened).toBe(2);
    dispatch(new KeyboardEvent('keydown', { key: 'F1' }));
    expect(opened).toBe(3);
    off();
  });

  it('opens on "?" from a list that finds rows by typing', () => {
    let opened = 0;
    const off = on('help.shortcuts', () => {
      opened += 1;
      return true;
    });
    const list = createListbox({ label: 'Events', getLabel: (x) => x });
    document.body.append(list.el);
    list.setItems(['Sunday service', 'Youth night']);
    list.focus();
    list.el.dispatchEvent(new KeyboardEvent('keydown', { key: '?', shiftKey: true, bubbles: true, cancelable: true }));
    expect(opened).toBe(1);
    // Letters still find rows.
    list.el.dispatchEvent(new KeyboardEvent('keydown', { key: 'y', bubbles: true, cancelable: true }));
    expect(list.selectedIndex).toBe(1);
    list.destroy?.();
    list.dispose?.();
    off();
  });

  it('shows the groups in order and narrows the rows by words of the description or the keys', () => {
    close = openShortcutHelp();
    const heads = [...document.querySelectorAll('.shortcut-group h3')].map((e) => e.textContent);
    expect(heads).toEqual(GROUPS);
    expect(shownRows()).toHaveLength(BINDINGS.length);
    const filter = document.querySelector('.shortcut-filter');
    expect(document.activeElement).toBe(filter);

    type(filter, 'black');
    expect(shownRows().map((r) => r.querySelector('.shortcut-label').textContent)).toEqual(['Black screen']);
    expect(shownRows()[0].querySelector('kbd').textContent).toBe('Ctrl+B');

    type(filter, 'ctrl+e');
    expect(shownRows().map((r) => r.querySelector('.shortcut-label').textContent)).toEqual(['Edit the song or item']);

    type(filter, 'nothing like this');
    expect(shownRows()).toHaveLength(0);
    expect(document.querySelector('.shortcut-help .empty-note').hidden).toBe(false);
  });
});
