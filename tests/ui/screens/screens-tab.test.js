// The screen manager against a stand-in for the bridge: commands answer like the program
// does for two displays, and events are delivered by the test.
import { describe, it, expect, vi, beforeAll, beforeEach, afterEach } from 'vitest';

import { bridge } from '../fake-api.js';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const { sent, calls } = bridge; // [label, event, payload], [cmd, args]

const { createScreens } = await import('../../../ui/js/screens/screens-tab.js');
const { createStore } = await import('../../../ui/js/core/store.js');
const { initShortcuts } = await import('../../../ui/js/core/shortcuts.js');
const { screenKey } = await import('../../../ui/js/screens/screen-settings.js');

const DISPLAYS = [
  { index: 0, name: 'Display 1', width: 1920, height: 1080, x: 0, y: 0, primary: true },
  { index: 1, name: 'Display 2', width: 1280, height: 1024, x: 1920, y: 0, primary: false },
];

const deliver = bridge.fire;

const flush = () => new Promise((r) => setTimeout(r, 0));

let store;
let screens;
let slot;
const outputStateFor = (_, s) => ({ forScreen: s });

beforeAll(() => initShortcuts());
beforeEach(() => {
  bridge.handle({ list_monitors: DISPLAYS });
  store = createStore({ outputOpen: false, outputAspect: 16 / 9, themeList: [{ id: 1, name: 'Default' }, { id: 7, name: 'Stage' }] });
  slot = document.createElement('div');
  document.body.append(slot);
  screens = createScreens({ store, outputStateFor });
});
afterEach(() => {
  screens.dispose();
  document.body.replaceChildren();
  localStorage.clear();
  bridge.reset();
});

const status = () => slot.querySelector('.screens-status');
const button = (text) => [...slot.querySelectorAll('button')].find((b) => b.textContent === text);

describe('start presenting', () => {
  it('with nothing chosen opens the second display, remembers the choice and follows it in the store', async () => {
    await screens.start();
    expect(calls.filter(([c]) => c === 'open_screen')).toEqual([['open_screen', { label: 'out-1', x: 1920, y: 0 }]]);
    expect(JSON.parse(localStorage.getItem('screens'))[screenKey(DISPLAYS[1])].on).toBe(true);
    expect(screens.presenting()).toBe(true);
    expect(store.get().outputOpen).toBe(true);
    expect(store.get().outputAspect).toBeCloseTo(1280 / 1024, 9);
  });

  it('opens the chosen screens in order and goes on after one fails', async () => {
    localStorage.setItem(
      'screens',
      JSON.stringify({ [screenKey(DISPLAYS[0])]: { on: true }, [screenKey(DISPLAYS[1])]: { on: true }, stream: { on: true } }),
    );
    screens.dispose();
    screens = createScreens({ store, outputStateFor });
    screens.activate(slot);
    bridge.handle('open_screen', ({ label }) => {
      if (label === 'out-0') throw 'That screen is not connected any more. Refresh the list.';
      return null;
    });
    await screens.start();
    expect(calls.filter(([c]) => c.startsWith('open_')).map(([c, a]) => a?.label ?? c)).toEqual(['out-0', 'out-1', 'open_stream_window']);
    expect(status().hidden).toBe(false);
    expect(status().textContent).toBe('That screen is not connected any more. Refresh the list.');
    // The second display opened first among the open ones, so it sets the aspect.
    expect(store.get().outputAspect).toBeCloseTo(1280 / 1024, 9);
  });

  it('with no display at all says so and opens nothing', async () => {
    bridge.handle('list_monitors', []);
    screens.activate(slot);
    await screens.start();
    expect(status().textContent).toBe('No screens were found.');
    expect(calls.some(([c]) => c.startsWith('open_'))).toBe(false);
    expect(screens.presenting()).toBe(false);
  });
});

describe('the ready handshake and closing', () => {
  it('answers output:ready with that screen’s own state, and only to that window', async () => {
    localStorage.setItem('screens', JSON.stringify({ [screenKey(DISPLAYS[1])]: { on: true, themeId: 7, shows: 'info' } }));
    screens.dispose();
    screens = createScreens({ store, outputStateFor });
    await screens.start();
    // Nothing goes to the window before it can hear, not even a live change or a video
    // command meanwhile (sent the long way, it could overtake what follows its ready).
    screens.pushAll();
    screens.sendVideo({ action: 'pause' });
    expect(sent).toEqual([]);
    deliver('output:ready', { label: 'out-1' });
    expect(sent).toEqual([
      ['out-1', 'output:state', { forScreen: { on: true, themeId: 7, bgMode: 'follow', bgColor: '#000000', shows: 'info' } }],
    ]);
    sent.length = 0;
    screens.pushAll();
    expect(sent.map(([label]) => label)).toEqual(['out-1']);
    // Closed and opened again: a new page, which must say it is ready again.
    deliver('screen:closed', 'out-1');
    await screens.start();
    sent.length = 0;
    screens.pushAll();
    expect(sent).toEqual([]);
    deliver('output:ready', { label: 'out-1' });
    expect(sent.map(([label]) => label)).toEqual(['out-1']);
  });

  it('screen:closed ends presenting, keeps the last aspect and re-enables Start', async () => {
    screens.activate(slot);
    await flush();
    await screens.start();
    expect(button('Start presenting').disabled).toBe(true);
    expect(button('Stop all').disabled).toBe(false);
    expect(slot.querySelector('.chip-live')?.textContent).toBe('Presenting');
    deliver('screen:closed', 'out-1');
    expect(screens.presenting()).toBe(false);
    expect(store.get().outputOpen).toBe(false);
    expect(store.get().outputAspect).toBeCloseTo(1280 / 1024, 9);
    expect(button('Start presenting').disabled).toBe(false);
    expect(button('Stop all').disabled).toBe(true);
    expect(slot.querySelector('.chip-live')).toBeNull();
  });

  it('toggle stops through close_all_screens and waits for screen:closed', async () => {
    await screens.toggle();
    expect(screens.presenting()).toBe(true);
    await screens.toggle();
    expect(calls.at(-1)[0]).toBe('close_all_screens');
    expect(screens.presenting()).toBe(true);
    deliver('screen:closed', 'out-1');
    expect(screens.presenting()).toBe(false);
  });
});

describe('the Screens tab', () => {
  it('shows a card per display and the stream card, with chips and hints', async () => {
    screens.activate(slot);
    await flush();
    const cards = [...slot.querySelectorAll('.screen-card')];
    expect(cards.map((c) => c.querySelector('h3').textContent)).toEqual(['Screen 1', 'Screen 2', 'Stream window']);
    expect(cards.map((c) => c.querySelector('.screen-card-hint').textContent)).toEqual([
      'Display 1 · 1920×1080',
      'Display 2 · 1280×1024',
      '1920×1080 window',
    ]);
    expect(cards[0].querySelector('.chip-control')?.textContent).toBe('Control display');
    expect(cards[1].querySelector('.chip-control')).toBeNull();
    expect(cards[2].querySelector('.screen-note').textContent).toContain('"Candlewick stream 1920×1080"');
  });

  it('an empty display list says how to look again', async () => {
    bridge.handle('list_monitors', []);
    screens.activate(slot);
    await flush();
    expect(slot.querySelector('.screens-empty')?.textContent).toBe('No screens found yet. Use Refresh.');
    expect(slot.querySelectorAll('.screen-card')).toHaveLength(1);
  });

  it('a failing Identify shows its text in the status line', async () => {
    bridge.handle('identify_screens', new Error('The window system refused.'));
    screens.activate(slot);
    button('Identify screens').click();
    await flush();
    expect(status().textContent).toBe('The window system refused.');
  });

  it('choosing a plain colour stores it, pushes to open screens and shows the colour row', async () => {
    screens.activate(slot);
    await flush();
    await screens.start();
    deliver('output:ready', { label: 'out-1' });
    sent.length = 0;
    const card = slot.querySelectorAll('.screen-card')[1];
    const background = card.querySelector('[aria-label="Background"]');
    background.click();
    const row = [...document.querySelectorAll('.select-popup .row')].find((r) => r.textContent === 'Plain colour');
    row.click();
    const key = screenKey(DISPLAYS[1]);
    expect(JSON.parse(localStorage.getItem('screens'))[key].bgMode).toBe('color');
    expect(sent.at(-1)[2].forScreen.bgMode).toBe('color');
    const redrawn = slot.querySelectorAll('.screen-card')[1];
    expect(redrawn.querySelector('[aria-label="Screen background colour: Chroma green"]')).not.toBeNull();
    redrawn.querySelector('[aria-label="Screen background colour: Chroma green"]').click();
    expect(sent.at(-1)[2].forScreen.bgColor).toBe('#00b140');
  });

  it('a new theme list redraws the theme choices', async () => {
    screens.activate(slot);
    await flush();
    store.set({ themeList: [{ id: 3, name: 'Lower third' }] });
    slot.querySelector('.screen-card [aria-label="Theme"]').click();
    const labels = [...document.querySelectorAll('.select-popup .row')].map((r) => r.textContent);
    expect(labels).toEqual(['Follow the live theme', 'Lower third']);
  });
});

describe('failures before the tab is first shown', () => {
  it('a screen that fails to open from the toolbar shows its text once the tab opens', async () => {
    bridge.handle('open_screen', () => {
      throw 'That screen is not connected any more. Refresh the list.';
    });
    await screens.start();
    expect(screens.presenting()).toBe(false);
    screens.activate(slot);
    expect(status().hidden).toBe(false);
    expect(status().textContent).toBe('That screen is not connected any more. Refresh the list.');
  });
});

describe('song usage', () => {
  const uses = () => calls.filter(([c]) => c === 'record_song_use').map(([, a]) => a);
  const songSlide = (index, { id = 5, eventId } = {}) => ({
    kind: eventId === undefined ? 'song' : 'event',
    key: eventId === undefined ? id : `9:${index}`,
    index,
    count: 3,
    song: { id, title: 'Amazing Grace', ccli: '22025', copyright: null },
    ...(eventId === undefined ? {} : { eventId }),
  });

  it('counts a song once it is live on an open screen, not in the previews alone, and once per song and event', async () => {
    store.set({ live: songSlide(0) });
    store.set({ live: songSlide(1) });
    expect(uses()).toEqual([]); // no screen: the console's previews only

    await screens.start();
    // The song was live when the screen opened: that is its first showing.
    expect(uses()).toEqual([{ songId: 5, eventId: null }]);
    store.set({ live: songSlide(2) });
    store.set({ live: songSlide(0, { eventId: 4 }) });
    store.set({ live: songSlide(1, { eventId: 4 }) });
    store.set({ live: songSlide(0, { id: 6, eventId: 4 }) });
    store.set({ live: { kind: 'bible', key: 'John 3:16', index: 0 } });
    store.set({ live: songSlide(0, { eventId: 4 }) });
    expect(uses()).toEqual([
      { songId: 5, eventId: null },
      { songId: 5, eventId: 4 },
      { songId: 6, eventId: 4 },
    ]);
  });

  it('a connected browser source is a screen too; a failed record is sent again next time', async () => {
    let fail = true;
    bridge.handle('record_song_use', () => {
      if (fail) throw 'The song library is busy.';
      return true;
    });
    deliver('source:ready', { label: 'src-1' });
    store.set({ live: songSlide(0) });
    await flush();
    fail = false;
    store.set({ live: songSlide(1) });
    await flush();
    expect(uses()).toEqual([
      { songId: 5, eventId: null },
      { songId: 5, eventId: null },
    ]);
    store.set({ live: songSlide(2) });
    expect(uses()).toHaveLength(2);
  });
});

describe('the stage screen, for the phones’ Stage view', () => {
  const THEMES = { 1: { id: 1, theme: { layers: [{ kind: 'lyrics' }] } }, 7: { id: 7, theme: { layers: [{ kind: 'group', children: [{ kind: 'next' }] }] } } };

  it('is an open stage screen first, else one set up as such; the feed is told when the screens change', async () => {
    // Display 2 has the stage theme but is off; Display 1 shows information only and is on.
    localStorage.setItem(
      'screens',
      JSON.stringify({ [screenKey(DISPLAYS[1])]: { themeId: 7 }, [screenKey(DISPLAYS[0])]: { on: true, shows: 'info' }, stream: { themeId: 1 } }),
    );
    store.set({ themes: THEMES });
    screens.dispose();
    const told = vi.fn();
    screens = createScreens({ store, outputStateFor, onScreensChanged: told });
    expect(screens.stageScreen()).toEqual({ settings: expect.objectContaining({ themeId: 7, shows: 'live' }), aspect: 16 / 9 });
    screens.activate(slot);
    bridge.handle('open_screen', () => null);
    await screens.start();
    expect(told).toHaveBeenCalled();
    expect(screens.stageScreen()).toEqual({ settings: expect.objectContaining({ shows: 'info' }), aspect: 1920 / 1080 });
  });

  it('is none when no screen is one', () => {
    localStorage.setItem('screens', JSON.stringify({ [screenKey(DISPLAYS[0])]: { themeId: 1 }, stream: { on: true } }));
    store.set({ themes: THEMES });
    screens.dispose();
    screens = createScreens({ store, outputStateFor });
    expect(screens.stageScreen()).toBeNull();
  });
});
