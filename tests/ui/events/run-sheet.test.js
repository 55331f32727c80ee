// The run sheet pane on its own: which row a reload selects (first, by id, by place, none), an
// answer that arrives after a newer load is dropped, opening the same event again keeps the
// item shown, and the live state is brought in step before the item is shown.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));
const { bridge } = await import('../fake-api.js');
const { createStore } = await import('../../../ui/js/core/store.js');
const { createRunSheet } = await import('../../../ui/js/events/run-sheet.js');

const base = { missing: false, bg: { mode: 'inherit' }, eff: null };
const ITEMS = [
  { ...base, id: 21, kind: 'song', title: 'Opening hymn' },
  { ...base, id: 22, kind: 'slide', title: 'Notices' },
  { ...base, id: 23, kind: 'clock', title: 'Clock' },
];

let sheet;
let view;
let log;
beforeEach(() => {
  bridge.reset();
  bridge.handle('list_event_items', () => ITEMS.map((it) => ({ ...it })));
  view = { events: [], event: { id: 1, name: 'Sunday' }, items: [], shown: -1, slides: [], showingTemplates: false };
  log = [];
  const store = createStore({ media: {}, display: { bg: '#000000', bgMode: 'color' } });
  sheet = createRunSheet({
    store,
    view,
    // As the slides pane does: the item shown is the one asked for.
    show: async (i) => {
      view.shown = i;
      log.push(`show ${i}`);
    },
    showNothing: () => {
      view.shown = -1;
      log.push('nothing');
    },
    forgetSlides: () => log.push('forget'),
    keepLiveInStep: () => log.push('keep live'),
    markLive: () => log.push('mark'),
    focusSlides: () => {},
  });
  document.body.append(sheet.el);
});

afterEach(() => {
  sheet.dispose();
  document.body.replaceChildren();
});

const selectedTitle = () => sheet.el.querySelector('.run-sheet .row[aria-selected="true"] .item-title')?.textContent ?? null;

describe('the row a reload selects', () => {
  it.each([
    ['the first item when nothing is asked for', undefined, 0, 'Opening hymn'],
    ['the item with the id asked for', 23, 2, 'Clock'],
    ['nothing when that item is gone', 99, -1, null],
    ['the item at the place asked for', { index: 1 }, 1, 'Notices'],
    ['the last item when the place is past the end', { index: 7 }, 2, 'Clock'],
  ])('%s', async (_, select, shown, title) => {
    await sheet.load(select);
    expect(view.items.map((it) => it.id)).toEqual([21, 22, 23]);
    expect(view.shown).toBe(shown);
    expect(selectedTitle()).toBe(title);
    expect(log.at(-2)).toBe(shown >= 0 ? `show ${shown}` : 'nothing');
  });

  it('an empty run sheet shows nothing and says so; without an event there is no note', async () => {
    bridge.handle('list_event_items', []);
    await sheet.load();
    expect(log).toEqual(['forget', 'keep live', 'nothing', 'mark']);
    expect(sheet.el.querySelector('.empty-note').hidden).toBe(false);
    expect(sheet.buttons.print.disabled).toBe(true);
    view.event = null;
    await sheet.load();
    expect(sheet.el.querySelector('.empty-note').hidden).toBe(true);
  });
});

it('the live state is kept in step after the rows are in and before the item is shown', async () => {
  await sheet.load(22);
  expect(log).toEqual(['forget', 'keep live', 'show 1', 'mark']);
});

it('an answer that arrives after a newer load started is dropped', async () => {
  let release;
  bridge.handle('list_event_items', () => new Promise((resolve) => (release = () => resolve([{ ...base, id: 31, kind: 'slide', title: 'Stale' }]))));
  const first = sheet.load();
  await expect.poll(() => typeof release).toBe('function');
  bridge.handle('list_event_items', () => ITEMS.map((it) => ({ ...it })));
  await sheet.load(22);
  release();
  await first;
  expect(view.items.map((it) => it.id)).toEqual([21, 22, 23]);
  expect(selectedTitle()).toBe('Notices');
  expect(log.filter((line) => line.startsWith('show'))).toEqual(['show 1']);
});

describe('opening an event', () => {
  it('the same event again keeps the item shown; another starts at its first item', async () => {
    await sheet.open({ id: 1, name: 'Sunday' });
    await sheet.load(23);
    await sheet.open({ id: 1, name: 'Sunday' });
    expect(view.shown).toBe(2);
    await sheet.open({ id: 2, name: 'Evening' });
    expect(view.shown).toBe(0);
    expect(sheet.el.querySelector('#run-sheet-title').textContent).toBe('Evening');
  });

  it('no event leaves the event buttons off', async () => {
    await sheet.open(null);
    expect([sheet.buttons.add, sheet.buttons.editEvent, sheet.buttons.useTemplate].map((b) => b.disabled)).toEqual([true, true, true]);
    await sheet.open({ id: 1, name: 'Sunday' });
    expect([sheet.buttons.add, sheet.buttons.editEvent, sheet.buttons.useTemplate].map((b) => b.disabled)).toEqual([false, false, false]);
  });
});
