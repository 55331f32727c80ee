// The New event dialog plans a service for a day: the day is sent with the name, a new event
// is named after its day until the operator names it, and what is no day is refused here.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));
import { bridge } from '../fake-api.js';
import { initShortcuts } from '../../../ui/js/core/shortcuts.js';
import { createStore } from '../../../ui/js/core/store.js';
import { openEventDialog } from '../../../ui/js/events/event-dialogs.js';
import { nextSunday, today } from '../../../ui/js/events/event-dates.js';

beforeAll(() => initShortcuts());
let close = null;
afterEach(() => {
  close?.();
  close = null;
  bridge.reset();
  document.body.replaceChildren();
});

const dialog = () => document.querySelector('[role="dialog"]');
const buttonNamed = (name) => [...dialog().querySelectorAll('button')].find((b) => b.textContent === name);
const box = (id) => document.getElementById(id);
const type = (el, text) => {
  el.value = text;
  el.dispatchEvent(new Event('input'));
};
const sent = (cmd) => bridge.calls.filter(([c]) => c === cmd).map(([, args]) => args);

function open(options = {}) {
  bridge.handle({ create_event: 41, update_event: null, set_event_background: null, set_event_theme: null });
  const onSaved = vi.fn();
  close = openEventDialog({ store: createStore({ themeList: [] }), onSaved, ...options });
  return onSaved;
}

describe('the New event dialog', () => {
  it('is named after its day until a name is typed, and sends the day with it', async () => {
    const onSaved = open();
    expect(box('event-date').value).toBe(today());
    expect(box('event-name').value).toBe(today());
    buttonNamed('Next Sunday').click();
    expect(box('event-date').value).toBe(nextSunday());
    expect(box('event-name').value).toBe(nextSunday());
    expect(dialog().querySelector('.event-day-name').textContent).toMatch(/^Sunday /);

    type(box('event-name'), 'Harvest festival');
    buttonNamed('Today').click();
    expect(box('event-name').value).toBe('Harvest festival');
    buttonNamed('Create').click();
    await vi.waitFor(() => expect(onSaved).toHaveBeenCalledWith(41));
    expect(sent('create_event')).toEqual([{ event: { name: 'Harvest festival', date: today() } }]);
  });

  it('refuses what is no day before anything is sent', async () => {
    open();
    type(box('event-date'), '2027-02-30');
    expect(dialog().querySelector('.event-day-name').textContent).toBe('Not a date');
    buttonNamed('Create').click();
    await vi.waitFor(() => expect(dialog().querySelector('.form-error').textContent).toBe('Give the date as year-month-day, for example 2027-01-03.'));
    expect(box('event-date').getAttribute('aria-invalid')).toBe('true');
    expect(sent('create_event')).toEqual([]);
  });

  it('edits an event keeping its name, with its stored day; a template has no day', async () => {
    const onSaved = open({ event: { id: 7, name: 'Sunday service', date: '2027-01-10', bg: { mode: 'inherit' }, theme_id: null } });
    expect(box('event-date').value).toBe('2027-01-10');
    buttonNamed('Next Sunday').click();
    expect(box('event-name').value).toBe('Sunday service');
    buttonNamed('Save').click();
    await vi.waitFor(() => expect(onSaved).toHaveBeenCalledWith(7));
    expect(sent('update_event')).toEqual([{ id: 7, event: { name: 'Sunday service', date: nextSunday() } }]);
    close();
    open({ event: { id: 8, name: 'Template', template: true, bg: { mode: 'inherit' }, theme_id: null } });
    expect(box('event-date')).toBeNull();
  });
});
