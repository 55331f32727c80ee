// The Events tab and the team's Remote: the run sheet and the live item's slides are shared
// in the store as they change, and an item or a slide taken live from a phone goes through
// the tab's own goLive (the same live record as a click here), places out of range doing
// nothing.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { bridge } from '../fake-api.js';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const base = { missing: false, bg: { mode: 'inherit' }, eff: null, theme_eff: null, transition: null, lang: 'en' };
const ITEMS = [
  { ...base, id: 21, kind: 'slide', title: 'Welcome', body: 'Welcome\n\nPlease be seated' },
  { ...base, id: 22, kind: 'slide', title: 'Notices', body: 'Choir at six\n\nTea after\n\nBring a friend' },
];
bridge.handle({
  list_events: () => [{ id: 1, name: 'Sunday', items: ITEMS.length }],
  list_event_items: () => ITEMS.map((it) => ({ ...it })),
  preview_slides: ({ body }) => body.split('\n\n').map((text) => ({ label: null, text, lines: [] })),
});

const { createStore } = await import('../../../ui/js/core/store.js');
const { createEventsView } = await import('../../../ui/js/events/events-tab.js');
const { createVersionSelect } = await import('../../../ui/js/bible/bible-library.js');
const { teamState } = await import('../../../ui/js/live/team-feed.js');

let view;
afterEach(() => {
  view?.dispose();
  view = null;
  document.body.replaceChildren();
  localStorage.clear();
});

async function open() {
  const store = createStore({ media: {}, display: { bg: '#000000', bgMode: 'color' }, autoLive: false, live: null, showChords: false, runSheet: null });
  const setLive = vi.fn((live) => store.set({ live }));
  const root = document.body.appendChild(document.createElement('section'));
  view = createEventsView({ store, setLive, bibles: { createVersionSelect, openDownloads: () => {} }, defaultTranslations: () => [], editSong: () => {}, root });
  await view.ready;
  store.subscribe((state, keys) => view.changed(state, keys)); // as the console's one subscriber does
  await vi.waitFor(() => expect(store.get().runSheet?.items).toHaveLength(2));
  const remote = () => teamState(store.get(), null, 1);
  const selectedRow = () => [...root.querySelectorAll('.run-sheet .row')].findIndex((r) => r.getAttribute('aria-selected') === 'true');
  return { store, setLive, root, remote, selectedRow };
}

describe('the run sheet for the Remote', () => {
  it('is shared when it loads, and with the live item’s slides once one goes live', async () => {
    const { store, remote } = await open();
    expect(store.get().runSheet).toMatchObject({ eventName: 'Sunday', liveItemId: null, liveSlides: null });
    expect(remote().sheet).toEqual({ name: 'Sunday', items: [{ index: 0, title: 'Welcome', kind: 'slide', lang: 'en' }, { index: 1, title: 'Notices', kind: 'slide', lang: 'en' }], live: null });

    expect(await view.goLiveItem(1)).toBe(true);
    await vi.waitFor(() => expect(remote().itemSlides?.item).toBe(1));
    expect(remote().sheet.live).toBe(1);
    expect(remote().itemSlides).toEqual({
      item: 1,
      live: 0,
      slides: ['Choir at six', 'Tea after', 'Bring a friend'].map((line) => ({ label: '', line, lang: 'en' })),
    });
    // Stepping on moves the mark without sharing the run sheet again.
    const shared = store.get().runSheet;
    expect(await view.goLiveSlide(1, 2)).toBe(true);
    await vi.waitFor(() => expect(remote().itemSlides.live).toBe(2));
    expect(store.get().runSheet).toBe(shared);
  });
});

describe('taking live from the Remote', () => {
  it('an item goes live at its first slide as a click and Enter here do, its row selected', async () => {
    const { store, setLive, selectedRow } = await open();
    expect(await view.goLiveItem(1)).toBe(true);
    expect(setLive).toHaveBeenCalledTimes(1);
    expect(store.get().live).toMatchObject({ kind: 'event', key: '22:0', index: 0, title: 'Notices', eventName: 'Sunday', columns: [{ text: 'Choir at six' }] });
    expect(store.get().live.next).toEqual({ lines: [{ text: 'Tea after', lang: 'en' }] });
    expect(selectedRow()).toBe(1);
  });

  it('a slide of the live item goes live, even while the console shows another item', async () => {
    const { store, root } = await open();
    await view.goLiveItem(1);
    root.querySelectorAll('.run-sheet .row')[0].click();
    await vi.waitFor(() => expect(root.querySelector('#event-slides-title').textContent).toBe('Welcome'));
    expect(await view.goLiveSlide(1, 1)).toBe(true);
    expect(store.get().live).toMatchObject({ key: '22:1', index: 1, columns: [{ text: 'Tea after' }] });
  });

  it.each([
    ['an item past the end', () => view.goLiveItem(2)],
    ['a negative item', () => view.goLiveItem(-1)],
    ['an item that is no number', () => view.goLiveItem(undefined)],
    ['a slide past the end', () => view.goLiveSlide(1, 3)],
    ['a negative slide', () => view.goLiveSlide(1, -1)],
    ['a slide of an item that is not live (the list moved on)', () => view.goLiveSlide(0, 0)],
    ['a slide of no item', () => view.goLiveSlide(5, 0)],
  ])('%s does nothing', async (_, ask) => {
    const { store, setLive } = await open();
    await view.goLiveItem(1);
    const before = store.get().live;
    setLive.mockClear();
    expect(await ask()).toBe(false);
    expect(setLive).not.toHaveBeenCalled();
    expect(store.get().live).toBe(before);
  });
});
