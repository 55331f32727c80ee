// The players under the audio and video slides of the Events tab, under happy-dom against a
// stand-in bridge that keeps one run sheet in memory: audio goes through the console's one
// audio element, Repeat is saved at once (and a refused save shows what is stored), clicks on
// a player stay out of the slide list, and redrawn rows leave no player behind.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { watchLeaks } from '../leaks.js';
import { bridge } from '../fake-api.js';

const MEDIA = {
  2: { id: 2, kind: 'audio', name: 'Prelude.mp3', path: '/m/2.mp3', thumb: null },
  3: { id: 3, kind: 'video', name: 'Waves.mp4', path: '/m/3.mp4', thumb: '/m/3.jpg' },
  4: { id: 4, kind: 'audio', name: 'Postlude.mp3', path: '/m/4.mp3', thumb: null },
};
const base = { missing: false, bg: { mode: 'inherit' }, eff: null, theme_eff: null, transition: null, autoplay: true, repeat: false };
const ITEMS = [
  { ...base, id: 11, kind: 'audio', media_id: 2, title: 'Gathering music', custom_title: 'Gathering music' },
  { ...base, id: 12, kind: 'video', media_id: 3, title: 'Waves.mp4', custom_title: null, autoplay: false },
  { ...base, id: 13, kind: 'audio', media_id: 4, title: 'Postlude.mp3', custom_title: null, repeat: true },
];

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

let items = [];
let refuseUpdates = false;
const { calls } = bridge;
bridge.handle({
  list_events: () => [{ id: 1, name: 'Sunday', items: items.length }],
  list_event_items: () => items.map((it) => ({ ...it })),
  update_event_item: ({ id, item }) => {
    if (refuseUpdates) throw 'The events file is read-only.';
    Object.assign(items.find((it) => it.id === id), item);
  },
  remove_event_item: ({ id }) => {
    items = items.filter((it) => it.id !== id);
  },
});

const { createStore } = await import('../../../ui/js/core/store.js');
const { createEventsView } = await import('../../../ui/js/events/events-tab.js');
const { createVersionSelect } = await import('../../../ui/js/bible/bible-library.js');
const { audioPlayingId, stopAudio, toggleAudio } = await import('../../../ui/js/media/media-player.js');

const key = (el, k) => el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));

// The media elements of happy-dom do not play; these stand-ins flip `paused` and tell the
// element's listeners, as a browser does, and remember which element they ran on.
let played;
beforeEach(() => {
  played = [];
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(function play() {
    played.push(this);
    Object.defineProperty(this, 'paused', { value: false, configurable: true });
    this.dispatchEvent(new Event('play'));
    return Promise.resolve();
  });
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(function pause() {
    Object.defineProperty(this, 'paused', { value: true, configurable: true });
    this.dispatchEvent(new Event('pause'));
  });
  items = ITEMS.map((it) => ({ ...it }));
  refuseUpdates = false;
  calls.length = 0;
});

let view;
afterEach(() => {
  view?.dispose();
  view = null;
  stopAudio();
  vi.restoreAllMocks();
  document.body.replaceChildren();
  localStorage.clear();
});

async function open({ autoLive = false } = {}) {
  const store = createStore({ media: MEDIA, display: { bg: '#000000', bgMode: 'color' }, autoLive, live: null, showChords: false });
  const setLive = vi.fn((live) => store.set({ live }));
  const root = document.body.appendChild(document.createElement('section'));
  const bibles = { createVersionSelect, openDownloads: () => {} }; // as the console hands them in
  view = createEventsView({ store, setLive, bibles, defaultTranslations: () => [], editSong: () => {}, root });
  await view.ready;
  const q = (sel) => root.querySelector(sel);
  const sheetRow = (title) => [...root.querySelectorAll('.run-sheet .row')].find((r) => r.textContent.includes(title));
  async function show(title) {
    sheetRow(title).click();
    await expect.poll(() => q('#event-slides-title').textContent).toBe(title);
  }
  const button = (name) => [...root.querySelectorAll('button')].find((b) => b.textContent === name);
  return { store, setLive, root, q, show, sheetRow, button, slides: q('.slide-list') };
}

const playerOf = (root) => root.querySelector('.slide-list .row .player');
const updates = () => calls.filter(([cmd]) => cmd === 'update_event_item');
const loads = () => calls.filter(([cmd]) => cmd === 'list_event_items').length;

describe('the players on audio and video slides', () => {
  it.each([
    ['an audio item', 'Gathering music', 'Prelude.mp3'],
    ['a video item', 'Waves.mp4', 'Waves.mp4'],
  ])('%s shows its file with a player in its slide row', async (_, title, file) => {
    const { root, show } = await open();
    await show(title);
    const rows = root.querySelectorAll('.slide-list .row');
    expect(rows).toHaveLength(1);
    expect(rows[0].textContent).toContain(file);
    expect(rows[0].querySelector('.player .player-play')).not.toBeNull();
    expect(rows[0].querySelector('.player-repeat').getAttribute('aria-pressed')).toBe('false');
  });

  it('a slide without a file to play (a text slide, a file not in the library) has none', async () => {
    items.push({ ...base, id: 14, kind: 'audio', media_id: 99, title: 'Gone', custom_title: 'Gone' });
    const { root, show } = await open();
    await show('Gone');
    expect(root.querySelector('.slide-list .row').textContent).toContain('This file is not in the library.');
    expect(playerOf(root)).toBeNull();
  });

  it.each([
    ['audio with a custom title', 'Gathering music', { id: 11, item: { kind: 'audio', media_id: 2, title: 'Gathering music', autoplay: true, repeat: true } }],
    ['video, Auto play off, no title', 'Waves.mp4', { id: 12, item: { kind: 'video', media_id: 3, title: null, autoplay: false, repeat: true } }],
    ['audio already repeating', 'Postlude.mp3', { id: 13, item: { kind: 'audio', media_id: 4, title: null, autoplay: true, repeat: false } }],
  ])('Repeat on %s is saved at once with the item as it is and the new value', async (_, title, sent) => {
    const { root, show } = await open();
    await show(title);
    playerOf(root).querySelector('.player-repeat').click();
    await expect.poll(() => updates()).toHaveLength(1);
    // Exactly these keys: nothing else of the item is sent back.
    expect(updates()[0][1]).toEqual(sent);
  });

  it('a refused save reloads the run sheet, and the row shows what is stored', async () => {
    const { root, show } = await open();
    await show('Gathering music');
    const before = loads();
    refuseUpdates = true;
    playerOf(root).querySelector('.player-repeat').click();
    expect(playerOf(root).querySelector('.player-repeat').getAttribute('aria-pressed')).toBe('true');
    await expect.poll(() => loads()).toBe(before + 1);
    await expect.poll(() => playerOf(root)?.querySelector('.player-repeat').getAttribute('aria-pressed')).toBe('false');
    expect(root.querySelector('#event-slides-title').textContent).toBe('Gathering music');
  });

  it('a saved Repeat is what the file loops with when the slide goes live next', async () => {
    const { root, show, slides } = await open();
    await show('Gathering music');
    playerOf(root).querySelector('.player-repeat').click();
    await expect.poll(() => updates()).toHaveLength(1);
    key(slides, 'Enter');
    expect(audioPlayingId()).toBe(2);
    expect(played.at(-1).loop).toBe(true);
  });
});

describe('audio through the console’s one audio element', () => {
  it('going live on an audio slide plays it there, a second time pauses it, and the row’s player follows', async () => {
    const { root, show, slides, setLive } = await open();
    await show('Gathering music');
    key(slides, 'Enter');
    expect(audioPlayingId()).toBe(2);
    expect(played).toHaveLength(1);
    expect(played[0].src).toBe('asset:/m/2.mp3');
    expect(played[0].loop).toBe(false);
    // The tab keeps no audio element of its own, and the screens are left alone.
    expect(root.querySelector('audio')).toBeNull();
    expect(setLive).not.toHaveBeenCalled();
    expect(playerOf(root).querySelector('.player-play').getAttribute('aria-label')).toBe('Pause');

    key(slides, 'Enter');
    expect(audioPlayingId()).toBeNull();
    expect(played[0].paused).toBe(true);
    expect(playerOf(root).querySelector('.player-play').getAttribute('aria-label')).toBe('Play');
  });

  it('the row’s Play and going live drive the same file: one pauses what the other started', async () => {
    const { root, show, slides } = await open();
    await show('Postlude.mp3');
    playerOf(root).querySelector('.player-play').click();
    expect(audioPlayingId()).toBe(4);
    expect(played.at(-1).loop).toBe(true); // the item's Repeat
    key(slides, 'Enter');
    expect(audioPlayingId()).toBeNull();
  });

  it.each([
    ['playing this item’s file stops it', 'Gathering music', () => toggleAudio(MEDIA[2]), null],
    ['playing another file leaves it playing', 'Gathering music', () => toggleAudio(MEDIA[4]), 4],
  ])('Remove of an audio item while the console is %s', async (_, title, start, after) => {
    const { show, button } = await open();
    await show(title);
    start();
    button('Remove').click();
    await expect.poll(() => calls.some(([cmd]) => cmd === 'remove_event_item')).toBe(true);
    await expect.poll(() => items.length).toBe(2);
    await expect.poll(() => audioPlayingId()).toBe(after);
  });
});

describe('a press on a player is not a pick of its row', () => {
  it.each([
    ['Repeat', '.player-repeat'],
    ['Mute', '.player-mute'],
  ])('with Auto live on, %s on a video slide does not take the video live', async (_, sel) => {
    const { root, show, setLive } = await open({ autoLive: true });
    await show('Waves.mp4');
    playerOf(root).querySelector(sel).click();
    expect(setLive).not.toHaveBeenCalled();
  });

  it('Play on a video that plays nowhere takes its item live, with its own file as background', async () => {
    const { root, show, setLive } = await open();
    await show('Waves.mp4');
    playerOf(root).querySelector('.player-play').click();
    expect(setLive).toHaveBeenCalledTimes(1);
    expect(setLive.mock.calls[0][0]).toMatchObject({ key: '12:0', bg: { mode: 'media', media_id: 3, autoplay: false } });
  });

  it('a double click on the audio player’s Play toggles once per click, not once more for the double click', async () => {
    const { root, show } = await open();
    await show('Gathering music');
    const play = playerOf(root).querySelector('.player-play');
    play.click();
    play.click();
    play.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    expect(audioPlayingId()).toBeNull();
    expect(played).toHaveLength(1);
  });

  it('Enter on a player button stays with the button (the slide list does not take it)', async () => {
    const { root, show } = await open();
    await show('Gathering music');
    const event = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    playerOf(root).querySelector('.player-repeat').dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    expect(audioPlayingId()).toBeNull();
  });
});

describe('players and redraws', () => {
  it('every redraw replaces the players, and dispose leaves none listening', async () => {
    const watch = watchLeaks();
    try {
      const { root, show } = await open();
      await show('Gathering music');
      const first = playerOf(root);
      view.redraw(); // as the console does when the transliteration changes
      expect(first.isConnected).toBe(false);
      expect(root.querySelectorAll('.slide-list .player')).toHaveLength(1);
      await show('Waves.mp4');
      await show('Postlude.mp3');
      view.dispose();
      view = null;
    } catch (error) {
      watch.stop();
      throw error;
    }
    watch.assertNone();
  });
});
