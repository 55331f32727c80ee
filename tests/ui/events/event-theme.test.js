// The Theme control of the New event and Edit event dialogs: it reads its choice before it
// is opened, offers the console's default theme once, and sends the choice with the event.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));
import { bridge } from '../fake-api.js';
import { initShortcuts } from '../../../ui/js/core/shortcuts.js';
import { createStore } from '../../../ui/js/core/store.js';
import { openEventDialog } from '../../../ui/js/events/event-dialogs.js';

beforeAll(() => initShortcuts());
let close = null;
afterEach(() => {
  close?.();
  close = null;
  bridge.reset();
  document.body.replaceChildren();
});

const ROWS = [
  { id: 1, name: 'Default', theme: {} },
  { id: 2, name: 'Dark', theme: {} },
  { id: 3, name: 'Big text', theme: {} },
];
const dialog = () => document.querySelector('[role="dialog"]');
const themeButton = () => dialog().querySelector('.select-btn[aria-label="Theme"]');
const sent = (cmd) => bridge.calls.filter(([c]) => c === cmd).map(([, args]) => args);
// The rows the open Theme list offers: [label, the name beside it].
function offered() {
  themeButton().click();
  const rows = [...document.querySelectorAll('.select-popup .row')].map((r) => [r.querySelector('.grow').textContent, r.querySelector('.dim')?.textContent ?? null]);
  themeButton().click();
  return rows;
}

function open({ displayTheme = null, event = null, templates = [] } = {}) {
  bridge.handle({ create_event: 41, update_event: null, set_event_background: null, set_event_theme: null });
  const store = createStore({ themeList: ROWS, themes: Object.fromEntries(ROWS.map((r) => [r.id, r])), display: { themeId: displayTheme } });
  const onSaved = vi.fn();
  close = openEventDialog({ store, event, templates, onSaved });
  return onSaved;
}

describe("the event dialog's Theme control", () => {
  it.each([
    // [what, console default, event, shown before opening, offered]
    ['a new event', null, null, 'Default theme', [['Default theme', 'Default'], ['Dark', null], ['Big text', null]]],
    ['another default', 2, null, 'Default theme', [['Default theme', 'Dark'], ['Default', null], ['Big text', null]]],
    ['an event with the default theme of its own', null, { id: 7, name: 'Sunday', date: '2027-01-10', bg: { mode: 'inherit' }, theme_id: 1 }, 'Default', [['Default theme', 'Default'], ['Default', null], ['Dark', null], ['Big text', null]]],
    ['an event with another theme', null, { id: 7, name: 'Sunday', date: '2027-01-10', bg: { mode: 'inherit' }, theme_id: 3 }, 'Big text', [['Default theme', 'Default'], ['Dark', null], ['Big text', null]]],
  ])('%s: reads its choice before it is opened and offers the default once', (_, displayTheme, event, shown, rows) => {
    open({ displayTheme, event });
    expect(themeButton().querySelector('.select-text').textContent).toBe(shown);
    expect(offered()).toEqual(rows);
  });

  it.each([
    ['Dark', 2],
    ['Default theme', null],
  ])('sends %s with the new event', async (label, themeId) => {
    const onSaved = open();
    themeButton().click();
    [...document.querySelectorAll('.select-popup .row')].find((r) => r.querySelector('.grow').textContent === label).click();
    [...dialog().querySelectorAll('button')].find((b) => b.textContent === 'Create').click();
    await vi.waitFor(() => expect(onSaved).toHaveBeenCalledWith(41));
    expect(sent('set_event_theme')).toEqual([{ id: 41, themeId }]);
  });

  it('"Start from" reads an empty run sheet before it is opened', () => {
    open({ templates: [{ id: 9, name: 'Sunday morning', items: 4 }] });
    expect(dialog().querySelector('.select-btn[aria-label="Start from"] .select-text').textContent).toBe('An empty run sheet');
  });
});
