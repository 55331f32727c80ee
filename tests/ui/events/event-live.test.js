// What a run sheet puts live and where the arrow keys take it: resolving each kind of item,
// stepping across item boundaries (over audio, at the ends, with nothing live yet), the live
// record with the next item's first lines, and the text-colour rule for inheriting items.
import { describe, expect, it, vi } from 'vitest';
import {
  backgroundWithText,
  eventLive,
  findStep,
  itemWidget,
  jumpIndex,
  liveItemId,
  resolveSlides,
} from '../../../ui/js/events/event-live.js';
import { renderEventSlide } from '../../../ui/js/events/run-sheet-rows.js';
import { widgetTime } from '../../../ui/js/stage/index.js';
import { startTimer } from '../../../ui/js/live/service-timer.js';

const item = (id, kind, extra = {}) => ({ id, kind, title: `Item ${id}`, subtitle: '', missing: false, bg: { mode: 'inherit' }, eff: null, ...extra });
const textSlide = (text) => ({ columns: [{ text, lang: 'en', ref: '' }] });
const audioSlide = { audio: { id: 9, name: 'Prelude.mp3', path: '/m/p.mp3' }, columns: [] };

describe('resolveSlides', () => {
  const noCall = () => {
    throw new Error('no backend call expected');
  };

  it.each([
    ['clock 24h', item(1, 'clock', { clock_format: '24h', show_seconds: false }), 'Shows the current time (24-hour).'],
    ['clock 12h with seconds', item(1, 'clock', { clock_format: '12h', show_seconds: true }), 'Shows the current time (12-hour, with seconds).'],
    ['countdown', item(1, 'timer', { timer_mode: 'down', duration_secs: 300, subtitle: 'Timer \u00b7 Countdown 5:00' }), "Counts down from 5:00. Use Start in this pane's header."],
    ['count to a time', item(1, 'timer', { timer_mode: 'until', target_time: '10:30', subtitle: 'Timer \u00b7 Countdown to 10:30' }), 'Counts down to 10:30 today, by itself.'],
    ['stopwatch', item(1, 'timer', { timer_mode: 'up', subtitle: 'Timer \u00b7 Stopwatch' }), 'Stopwatch: counts up from 0:00 when you press Start.'],
  ])('%s: one slide with its summary and no columns', async (_, it_, summary) => {
    const slides = await resolveSlides(it_, { call: noCall });
    expect(slides).toHaveLength(1);
    expect(slides[0]).toMatchObject({ summary, columns: [], item: it_, tag: { kind: 'ends' } });
  });

  it.each([
    ['a deleted song', item(1, 'song', { song_id: 5, missing: true })],
    ['a deleted picture', item(1, 'image', { media_id: 5, missing: true })],
    ['a deleted audio file', item(1, 'audio', { media_id: 5, missing: true })],
  ])('%s has no slides and asks the backend nothing', async (_, it_) => {
    expect(await resolveSlides(it_, { call: noCall })).toEqual([]);
  });

  it('an audio file the console does not know says so instead of playing', async () => {
    const [slide] = await resolveSlides(item(1, 'audio', { media_id: 5 }), { call: noCall, media: {} });
    expect(slide.summary).toBe('This file is not in the library.');
    expect(slide.audio).toBeUndefined();
  });

  it('a song comes in its chosen key and line limit, one slide per backend slide, in its language', async () => {
    const call = vi.fn(async () => ({
      id: 5,
      title: 'Amazing Grace',
      lang: 'ta',
      key: 'A',
      original_key: 'G',
      slides: [
        { label: 'Verse 1', key: '1', text: 'one', lines: [] },
        { label: 'Chorus', key: 'c', text: 'two', lines: [] },
      ],
    }));
    const slides = await resolveSlides(item(1, 'song', { song_id: 5 }), { call, songOptions: () => ({ maxLines: 2, transpose: 2 }) });
    expect(call).toHaveBeenCalledWith('get_song', { id: 5, maxLines: 2, transpose: 2 });
    expect(slides.map((s) => [s.tag.text, s.key, s.columns[0].text, s.columns[0].lang])).toEqual([
      ['Verse 1', '1', 'one', 'ta'],
      ['Chorus', 'c', 'two', 'ta'],
    ]);
    expect(slides.meta).toMatchObject({ id: 5, key: 'A', original_key: 'G' });
  });

  it('a Bible passage gives one slide per verse with a column per version that has it', async () => {
    const call = vi.fn(async () => [
      { id: 'a', num: 16, texts: ['For God so loved', 'For God so loved the world'], refs: ['John 3:16', 'John 3:16'] },
      { id: 'b', num: 17, texts: ['', 'For God sent not'], refs: ['John 3:17', 'John 3:17'] },
    ]);
    const versions = [
      { id: 'web', lang: 'en' },
      { id: 'ml', lang: 'ml' },
    ];
    const bible = item(1, 'bible', { translations: ['web', 'ml'], book: 'JHN', chapter: 3, verse_start: 16, verse_end: 17 });
    const slides = await resolveSlides(bible, { call, versions });
    expect(call).toHaveBeenCalledWith('bible_passage', { translations: ['web', 'ml'], book: 'JHN', chapter: 3, verseStart: 16, verseEnd: 17 });
    expect(slides.map((s) => s.verse)).toEqual([16, 17]);
    expect(slides[0].columns.map((c) => c.lang)).toEqual(['en', 'ml']);
    expect(slides[1].columns).toEqual([{ text: 'For God sent not', lang: 'ml', ref: 'John 3:17' }]);
  });

  it('a Bible passage lists its slides by verse number, each with every version that has the verse', async () => {
    const call = vi.fn(async () => [
      { id: 'a', num: 16, texts: ['For God so loved', 'ദൈവം ലോകത്തെ'], refs: ['John 3:16', 'യോഹന്നാൻ 3:16'] },
      { id: 'b', num: 17, texts: ['For God sent not', ''], refs: ['John 3:17', ''] },
      { id: 'c', num: 18, texts: ['He who believes', 'അവനിൽ വിശ്വസിക്കുന്നവന്'], refs: ['John 3:18', 'യോഹന്നാൻ 3:18'] },
    ]);
    const versions = [
      { id: 'web', lang: 'en' },
      { id: 'ml', lang: 'ml' },
    ];
    const bible = item(1, 'bible', { translations: ['web', 'ml'], book: 'JHN', chapter: 3, verse_start: 16, verse_end: 18 });
    const rows = (await resolveSlides(bible, { call, versions })).map((slide, i) => {
      const row = document.createElement('div');
      renderEventSlide(row, slide, i, { translit: 'off' }, false);
      return row;
    });
    expect(rows.map((r) => r.querySelector('.slide-num').textContent)).toEqual(['16', '17', '18']);
    const shown = rows.map((r) => [...r.querySelectorAll('.slide-body .line')].map((l) => [l.getAttribute('lang'), l.textContent]));
    expect(shown).toEqual([
      [['en', 'For God so loved'], ['ml', 'ദൈവം ലോകത്തെ']],
      [['en', 'For God sent not']],
      [['en', 'He who believes'], ['ml', 'അവനിൽ വിശ്വസിക്കുന്നവന്']],
    ]);
    // Two versions stand side by side, each in its own column.
    expect(rows.map((r) => r.querySelectorAll('.slide-col').length)).toEqual([2, 0, 2]);
  });

  it('a text slide is split by the backend and shown in its language', async () => {
    const call = vi.fn(async () => [
      { label: 'Welcome', key: null, text: 'Good morning', lines: [] },
      { label: 'Notices', key: null, text: 'Tea after', lines: [] },
    ]);
    const slides = await resolveSlides(item(1, 'slide', { body: '#Welcome\nGood morning\n\n#Notices\nTea after', lang: 'ml' }), { call });
    expect(call).toHaveBeenCalledWith('preview_slides', { body: '#Welcome\nGood morning\n\n#Notices\nTea after' });
    expect(slides.map((s) => [s.tag.text, s.columns[0].lang])).toEqual([
      ['Welcome', 'ml'],
      ['Notices', 'ml'],
    ]);
  });
});

describe('findStep', () => {
  // Items: 0 song (3 slides), 1 audio, 2 text (2 slides), 3 clock.
  const items = [item(10, 'song'), item(11, 'audio'), item(12, 'slide'), item(13, 'clock')];
  const slidesOf = [[textSlide('a'), textSlide('b'), textSlide('c')], [audioSlide], [textSlide('x'), textSlide('y')], [{ summary: 'clock', columns: [] }]];
  const load = (i) => Promise.resolve(slidesOf[i]);
  const live = (itemId, index) => ({ kind: 'event', key: `${itemId}:${index}`, index });

  it.each([
    ['with nothing live the first step takes the selected slide as it is', { live: null, shown: 0, selected: 1 }, 1, { item: 0, slide: 1 }],
    ['a song slide of another tab live counts as nothing live', { live: { kind: 'song', key: 10, index: 2 }, shown: 2, selected: 0 }, 1, { item: 2, slide: 0 }],
    ['inside an item', { live: live(10, 0), shown: 0, selected: 0 }, 1, { item: 0, slide: 1 }],
    ['from the last slide over the audio item to the first slide after it', { live: live(10, 2), shown: 0, selected: 2 }, 1, { item: 2, slide: 0 }],
    ['back over the audio item to the last slide before it', { live: live(12, 0), shown: 2, selected: 0 }, -1, { item: 0, slide: 2 }],
    ['on to a clock', { live: live(12, 1), shown: 2, selected: 1 }, 1, { item: 3, slide: 0 }],
    ['the live item counts even when another one is shown', { live: live(12, 0), shown: 0, selected: 0 }, 1, { item: 2, slide: 1 }],
    ['past the last item nothing happens', { live: live(13, 0), shown: 3, selected: 0 }, 1, null],
    ['before the first item nothing happens', { live: live(10, 0), shown: 0, selected: 0 }, -1, null],
    ['nothing shown and nothing live', { live: null, shown: -1, selected: -1 }, 1, null],
  ])('%s', async (_, where, delta, expected) => {
    expect(await findStep({ items, load, ...where }, delta)).toEqual(expected);
  });

  it('a run sheet that ends in audio stops at the last slide that can go live', async () => {
    const tail = [item(1, 'slide'), item(2, 'audio')];
    const found = await findStep({ items: tail, load: (i) => Promise.resolve([[textSlide('a')], [audioSlide]][i]), live: live(1, 0), shown: 0, selected: 0 }, 1);
    expect(found).toBeNull();
  });
});

describe('eventLive', () => {
  const event = { id: 1, name: 'Sunday service' };
  const song = item(10, 'song', { title: 'Amazing Grace', transition: 'fade', theme_eff: 4, eff: { mode: 'color', color: '#112233', media_id: null, dim: 0, text: '#ffeeaa', fit: null, from: 7 } });
  const slides = [textSlide('line one\nline two'), textSlide('\nthird\n\n')];

  it('carries the item, its index, its background without `from`, and the next slide’s non-empty lines', () => {
    const live = eventLive({ event, item: song, slides, index: 0 });
    expect(live).toMatchObject({
      kind: 'event',
      key: '10:0',
      index: 0,
      title: 'Amazing Grace',
      eventName: 'Sunday service',
      transition: 'fade',
      theme: 4,
      bg: { mode: 'color', color: '#112233', media_id: null, dim: 0, text: '#ffeeaa', fit: null },
      next: { lines: [{ text: 'third', lang: 'en' }] },
    });
    expect(live.bg).not.toHaveProperty('from');
    expect(liveItemId(live)).toBe(10);
  });

  it('after an item’s last slide `next` is the next item’s first slide, or null until it is loaded', () => {
    expect(eventLive({ event, item: song, slides, index: 1, nextSlides: null }).next).toBeNull();
    const next = eventLive({ event, item: song, slides, index: 1, nextSlides: [textSlide('For God so loved')] }).next;
    expect(next).toEqual({ lines: [{ text: 'For God so loved', lang: 'en' }] });
  });

  it('a picture item shows its own file, fitted whole; a video plays once with its own settings', () => {
    const picture = item(3, 'image', { media_id: 8 });
    expect(eventLive({ event, item: picture, slides: [{ columns: [] }], index: 0 }).bg).toEqual({ mode: 'media', color: null, media_id: 8, dim: 0, text: null, fit: 'contain' });
    const video = item(4, 'video', { media_id: 9, autoplay: false, repeat: true });
    expect(eventLive({ event, item: video, slides: [{ columns: [] }], index: 0 }).bg).toMatchObject({ media_id: 9, once: true, autoplay: false, loop: true });
  });

  it('a running timer item goes live as a widget that counts from its time stamps', () => {
    const timer = item(5, 'timer', { timer_mode: 'down', duration_secs: 300, custom_title: 'Service starts in' });
    const t0 = 1_000_000;
    const state = startTimer(
      { mode: 'down', durationMs: 300000, running: false, endsAt: null, startedAt: null, remainingMs: 300000, elapsedMs: 0 },
      t0,
    );
    const live = eventLive({ event, item: timer, slides: [{ columns: [] }], index: 0, timer: state });
    expect(live.widget).toMatchObject({ type: 'timer', mode: 'down', title: 'Service starts in', running: true, endsAt: t0 + 300000 });
    expect(widgetTime(live.widget, t0 + 1000).text).toBe('04:59');
    expect(widgetTime(itemWidget(timer), t0).text).toBe('05:00'); // fresh: not running
  });
});

describe('jumpIndex', () => {
  const slides = [{ key: '1' }, { key: 'c' }, { key: '2' }, { key: 'c' }];
  it.each([
    ['the first match after the current slide', 'c', 1, 3],
    ['wraps to the first match', 'c', 3, 1],
    ['upper case keys match', 'C', 0, 1],
    ['no slide with that key', 'b', 0, null],
  ])('%s', (_, key, current, expected) => {
    expect(jumpIndex(slides, key, current)).toBe(expected);
  });
});

describe('backgroundWithText', () => {
  const display = { bgMode: 'color', bg: '#000000' };

  it('an inheriting item stores the full background it showed, plus the colour', () => {
    const inheriting = item(3, 'song', { eff: { mode: 'media', color: null, media_id: 7, dim: 30, text: '#111111', fit: 'contain', from: 2 } });
    expect(backgroundWithText(inheriting, display, '#ffcc00')).toEqual({ mode: 'media', color: null, media_id: 7, dim: 30, text: '#ffcc00', fit: 'contain' });
  });

  it('an inheriting item with nothing above takes the display’s default background', () => {
    expect(backgroundWithText(item(3, 'song'), { bgMode: 'color', bg: '#203040' }, '#ffffff')).toEqual({ mode: 'color', color: '#203040', media_id: null, dim: 0, text: '#ffffff', fit: null });
  });

  it('an item with its own background keeps it and only changes the colour', () => {
    const own = item(3, 'song', { bg: { mode: 'color', color: '#aa0000', media_id: null, dim: 0, text: null, fit: null } });
    expect(backgroundWithText(own, display, '#00ff00')).toEqual({ mode: 'color', color: '#aa0000', media_id: null, dim: 0, text: '#00ff00', fit: null });
  });
});
