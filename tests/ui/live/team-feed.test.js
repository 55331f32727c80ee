// What the phones' Remote view is told: the run sheet open in the Events tab (place, title,
// kind), which of its items is live, and that item's slides as a label and a first line,
// for every kind of item; nothing of backgrounds, media paths or other events.
import { describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const { createStore } = await import('../../../ui/js/core/store.js');
const { createTeamFeed, remoteSlide, teamState } = await import('../../../ui/js/live/team-feed.js');

const ITEMS = [
  { id: 31, kind: 'song', title: 'Amazing Grace', lang: 'en', song_id: 4, eff: { mode: 'media', media_id: 9 }, bg: { mode: 'media', media_id: 9 } },
  { id: 32, kind: 'bible', title: 'John 3:16-17', lang: null, translations: [1] },
  { id: 33, kind: 'video', title: 'Welcome.mp4', media_id: 7 },
];
const eventLive = (itemId, index, extra = {}) => ({ kind: 'event', key: `${itemId}:${index}`, index, title: 'x', columns: [{ text: 'a', lang: 'en' }], bg: { mode: 'media', media_id: 9 }, ...extra });
const sheetOf = (liveItemId, liveSlides) => ({ eventName: 'Sunday', items: ITEMS, liveItemId, liveSlides });

describe('the slides of a run-sheet item as the Remote lists them', () => {
  const long = 'word '.repeat(60).trim();
  it.each([
    ['a song verse', { tag: { text: 'Verse 1', kind: 'verse' }, lang: 'ml', columns: [{ text: '\n  യേശു നല്ലവൻ\nരണ്ടാം വരി', lang: 'ml' }] }, { label: 'Verse 1', line: 'യേശു നല്ലവൻ', lang: 'ml' }],
    ['a Bible verse by its reference', { tag: null, verse: 16, columns: [{ text: 'For God so loved', lang: 'en', ref: 'John 3:16' }] }, { label: 'John 3:16', line: 'For God so loved', lang: 'en' }],
    ['a Bible verse without one, by its number', { tag: null, verse: 17, columns: [{ text: '', lang: 'en' }, { text: 'Denn also', lang: 'de' }] }, { label: 'Verse 17', line: 'Denn also', lang: 'de' }],
    ['a text slide', { tag: null, columns: [{ text: 'He is risen', lang: 'en' }] }, { label: '', line: 'He is risen', lang: 'en' }],
    ['a clock', { tag: { text: 'Clock', kind: 'ends' }, columns: [], summary: 'Shows the current time (24-hour).' }, { label: 'Clock', line: 'Shows the current time (24-hour).', lang: '' }],
    ['a video, by its file name only', { tag: { text: 'Video', kind: 'bridge' }, columns: [], media: { path: '/data/media/7.mp4', thumb: '/t.jpg' }, summary: 'Welcome.mp4' }, { label: 'Video', line: 'Welcome.mp4', lang: '' }],
    ['an audio file', { tag: { text: 'Audio', kind: 'ends' }, columns: [], audio: { name: 'Prelude.mp3', path: '/data/media/2.mp3' } }, { label: 'Audio', line: 'Prelude.mp3', lang: '' }],
    ['a very long line, cut short', { tag: null, columns: [{ text: long, lang: 'en' }] }, { label: '', line: `${long.slice(0, 119)}\u2026`, lang: 'en' }],
  ])('%s', (_, slide, expected) => {
    expect(remoteSlide(slide)).toEqual(expected);
  });
});

describe('the run sheet in the team state', () => {
  const slides = [
    { tag: { text: 'Verse 1', kind: 'verse' }, columns: [{ text: 'Amazing grace', lang: 'en' }] },
    { tag: { text: 'Chorus', kind: 'chorus' }, columns: [{ text: 'My chains are gone', lang: 'en' }] },
  ];

  it('lists every item by place, title and kind, marks the live one and gives its slides', () => {
    const out = teamState({ live: eventLive(31, 1), runSheet: sheetOf(31, slides) }, null, 5);
    expect(out.sheet).toEqual({
      name: 'Sunday',
      items: [
        { index: 0, title: 'Amazing Grace', kind: 'song', lang: 'en' },
        { index: 1, title: 'John 3:16-17', kind: 'bible', lang: '' },
        { index: 2, title: 'Welcome.mp4', kind: 'video', lang: '' },
      ],
      live: 0,
    });
    expect(out.itemSlides).toEqual({
      item: 0,
      live: 1,
      slides: [
        { label: 'Verse 1', line: 'Amazing grace', lang: 'en' },
        { label: 'Chorus', line: 'My chains are gone', lang: 'en' },
      ],
    });
    // The fields the other views read are all still there.
    for (const key of ['seq', 'kind', 'title', 'black', 'logo', 'clear', 'slide', 'next', 'song', 'index', 'slides']) expect(out).toHaveProperty(key);
    // Trimmed: nothing of a background, a media file or a song's own record goes out.
    expect(JSON.stringify(out)).not.toMatch(/media_id|song_id|"bg"|"eff"|translations/);
  });

  it.each([
    ['nothing is live', null, sheetOf(null, null), null],
    ['a song from the Songs tab is live', { kind: 'song', key: 4, index: 0, title: 'Amazing Grace', columns: [] }, sheetOf(null, null), null],
    ['a slide of an item of another event is live', eventLive(99, 0), sheetOf(null, null), null],
    // The tab shares slides for one item; a state where another item is live meanwhile must not pass them off as its.
    ['the slides shared are of another item than the live one', eventLive(32, 0), sheetOf(31, slides), 1],
  ])('no item slides when %s', (_, live, runSheet, liveAt) => {
    const out = teamState({ live, runSheet }, null, 1);
    expect(out.sheet.items).toHaveLength(3);
    expect(out.sheet.live).toBe(liveAt);
    expect(out.itemSlides).toBeNull();
  });

  it('says there is no run sheet when no event is open', () => {
    const out = teamState({ live: null, runSheet: null }, null, 1);
    expect(out.sheet).toBeNull();
    expect(out.itemSlides).toBeNull();
  });

  it('is published again when the run sheet changes, not only when the live slide does', async () => {
    const store = createStore({ live: null, black: false, logo: false, display: {}, runSheet: null });
    const publish = vi.fn(() => Promise.resolve());
    const feed = createTeamFeed({ store, publish, loadSong: async () => null });
    await vi.waitFor(() => expect(publish).toHaveBeenCalledTimes(1));
    store.set({ runSheet: sheetOf(null, null) });
    await vi.waitFor(() => expect(publish).toHaveBeenCalledTimes(2));
    expect(publish.mock.calls[1][0].sheet.items.map((it) => it.title)).toEqual(['Amazing Grace', 'John 3:16-17', 'Welcome.mp4']);
    feed.dispose();
  });
});

describe('the order of what the console publishes', () => {
  it('counts from 1 on each page load, with the time the page was loaded, so the program takes a reloaded console as the newer one', async () => {
    const origin = vi.spyOn(performance, 'timeOrigin', 'get');
    const loads = [];
    for (const loadedAt of [1_799_000_000_000.4, 1_799_000_090_000.9]) {
      origin.mockReturnValue(loadedAt);
      const store = createStore({ live: null, black: false, logo: false });
      const publish = vi.fn(async () => null);
      const feed = createTeamFeed({ store, publish, loadSong: async () => null });
      await vi.waitFor(() => expect(publish).toHaveBeenCalledTimes(1));
      store.set({ black: true });
      await vi.waitFor(() => expect(publish).toHaveBeenCalledTimes(2));
      loads.push(publish.mock.calls.map(([s]) => [s.epoch, s.seq]));
      feed.dispose();
    }
    origin.mockRestore();
    expect(loads).toEqual([
      [[1_799_000_000_000, 1], [1_799_000_000_000, 2]],
      [[1_799_000_090_000, 1], [1_799_000_090_000, 2]],
    ]);
  });
});

describe('whether a phone’s Logo has a picture to show', () => {
  it.each([
    ['a picture is chosen', { logoMedia: 5 }, { 5: { id: 5, kind: 'image', path: '/m/cross.png' } }, true],
    ['none is chosen', {}, { 5: { id: 5, kind: 'image', path: '/m/cross.png' } }, false],
    ['the chosen one is a video', { logoMedia: 6 }, { 6: { id: 6, kind: 'video', path: '/m/waves.mp4' } }, false],
    ['the chosen one left the library', { logoMedia: 7 }, {}, false],
  ])('%s', (_, display, media, ready) => {
    const out = teamState({ live: null, display, media }, null, 1);
    expect(out.logoReady).toBe(ready);
    expect(JSON.stringify(out)).not.toContain('/m/'); // the picture's path stays in the program
  });
});
