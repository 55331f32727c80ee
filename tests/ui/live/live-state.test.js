import { describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

import { jumpTarget, outputState, outputStateFor, songLive, stepTarget } from '../../../ui/js/live/live-state.js';
import { fromSongSlide } from '../../../ui/js/live/slide-view.js';
import { bridge } from '../fake-api.js';
import { convertFileSrc } from '../../../ui/js/core/api.js';

// Files as the desktop shell shows them.
bridge.fileUrl = (path) => `asset://localhost/${encodeURIComponent(path)}`;

const theme = (name) => ({ name, font: 'sans', layers: [{ id: `${name}-l`, kind: 'lyrics' }] });
const themeRows = [
  { id: 1, name: 'Default', theme: theme('default') },
  { id: 2, name: 'Stage', theme: theme('stage') },
];
const DISPLAY = { bg: '#112233', bgMode: 'color', bgMedia: null, bgDim: 0, bgFit: 'cover', themeId: 2, translit: 'off', maxLines: 0 };

function state(patch = {}) {
  return {
    live: null,
    black: false,
    display: DISPLAY,
    media: { 7: { id: 7, kind: 'image', name: 'Sky', path: '/m/7.png' } },
    themes: Object.fromEntries(themeRows.map((r) => [r.id, r])),
    themeList: themeRows,
    ...patch,
  };
}

const verse = {
  kind: 'verse',
  key: 'v1',
  index: 0,
  columns: [{ text: 'For God so loved the world', lang: 'en', ref: 'John 3:16' }],
  title: 'John 3:16',
  eventName: 'Sunday',
  next: { lines: [{ text: 'next', lang: 'en' }] },
};

describe('outputState', () => {
  it('with nothing live draws no text, the default background and the display theme', () => {
    const out = outputState(state());
    expect(out.columns).toEqual([]);
    expect(out.widget).toBeNull();
    expect(out.background).toEqual({ kind: 'color', color: '#112233', text: null });
    expect(out.theme.name).toBe('stage');
    expect(out.info).toEqual({ title: '', eventName: '', next: null, timer: null, song: null, slide: null, licence: '' });
    expect(out.black).toBe(false);
  });

  it('turns live columns into display lines with their reference, title and next slide', () => {
    const out = outputState(state({ live: verse, black: true }));
    expect(out.columns).toEqual([
      { ref: 'John 3:16', lines: [{ text: 'For God so loved the world', lang: 'en', tl: false, first: false }] },
    ]);
    expect(out.info).toMatchObject({ title: 'John 3:16', eventName: 'Sunday', next: verse.next });
    expect(out.black).toBe(true);
  });

  it('adds Latin lines under Malayalam text when the display asks for both', () => {
    const live = { ...verse, columns: [{ text: 'കർത്താവ്\nയേശു', lang: 'ml', ref: '' }] };
    const out = outputState(state({ live, display: { ...DISPLAY, translit: 'both' } }));
    const lines = out.columns[0].lines;
    expect(lines.map((l) => l.tl)).toEqual([false, false, true, true]);
    expect(lines[2]).toMatchObject({ lang: 'en', first: true });
    expect(lines[2].text).toMatch(/^[A-Za-z]/);
    expect(lines[3].first).toBe(false);
  });

  it('with Latin under each line, sends each Latin line after its own line, marked for the stage', () => {
    const live = { ...verse, columns: [{ text: 'കർത്താവ്\nയേശു', lang: 'ml', ref: '' }] };
    const lines = outputState(state({ live, display: { ...DISPLAY, translit: 'under' } })).columns[0].lines;
    expect(lines.map((l) => [l.lang, !!l.sub, l.tl])).toEqual([['ml', false, false], ['en', true, false], ['ml', false, false], ['en', true, false]]);
  });

  it('covers the audience screens with the chosen logo, but not a stage screen', () => {
    const media = { 9: { id: 9, kind: 'image', name: 'Logo', path: '/m/logo.png', thumb: null }, 10: { id: 10, kind: 'video', path: '/m/v.mp4' } };
    const withLogo = (extra) => state({ live: verse, media, logo: true, display: { ...DISPLAY, logoMedia: 9 }, ...extra });
    const logo = { url: convertFileSrc('/m/logo.png') };
    expect(outputState(withLogo()).logo).toEqual(logo);
    expect(outputState(withLogo()).columns).toHaveLength(1); // what is live stays underneath
    expect(outputState(withLogo({ logo: false })).logo).toBeNull();
    for (const logoMedia of [null, 10, 77]) expect(outputState(withLogo({ display: { ...DISPLAY, logoMedia } })).logo, String(logoMedia)).toBeNull();

    const stageTheme = { layers: [{ kind: 'group', children: [{ kind: 'lyrics' }, { kind: 'next' }] }] };
    const themes = { 5: { theme: stageTheme }, 6: { theme: { layers: [{ kind: 'lyrics' }] } } };
    expect(outputStateFor(withLogo({ themes }), { themeId: 6 }).logo).toEqual(logo);
    expect(outputStateFor(withLogo({ themes }), { themeId: 5 }).logo).toBeNull();
    expect(outputStateFor(withLogo({ themes }), { shows: 'info' }).logo).toBeNull();
  });

  it('takes the live item theme and background, else the defaults', () => {
    const live = { ...verse, kind: 'event', theme: 1, bg: { mode: 'media', media_id: 7, dim: 40, fit: 'contain', text: '#ffee00' } };
    const out = outputState(state({ live }));
    expect(out.theme.name).toBe('default');
    expect(out.background).toEqual({
      kind: 'image',
      url: 'asset://localhost/%2Fm%2F7.png',
      dim: 40,
      fit: 'contain',
      color: '#000000',
      text: '#ffee00',
    });
    // A file the library no longer has falls back to the setting's colour.
    const gone = outputState(state({ live: { ...live, bg: { mode: 'media', media_id: 99, color: '#445566' } } }));
    expect(gone.background).toEqual({ kind: 'color', color: '#445566', text: null });
  });
});

describe('outputStateFor', () => {
  const live = { ...verse, kind: 'event', bg: { mode: 'color', color: '#333333', text: '#ffee00' }, widget: { type: 'clock' } };
  const cases = [
    {
      name: 'follow everything',
      settings: { themeId: null, bgMode: 'follow', bgColor: '#000000', shows: 'live' },
      check: (out, base) => expect(out).toEqual(base),
    },
    {
      name: 'own theme replaces the live theme',
      settings: { themeId: 1, bgMode: 'follow', shows: 'live' },
      check: (out) => expect(out.theme.name).toBe('default'),
    },
    {
      name: 'a deleted theme follows the live theme',
      settings: { themeId: 42, bgMode: 'follow', shows: 'live' },
      check: (out, base) => expect(out.theme).toEqual(base.theme),
    },
    {
      name: 'plain colour keeps the live text colour',
      settings: { themeId: null, bgMode: 'color', bgColor: '#00ff00', shows: 'live' },
      check: (out) => expect(out.background).toEqual({ kind: 'color', color: '#00ff00', text: '#ffee00' }),
    },
    {
      name: 'info drops the slide text and the widget but keeps the rest',
      settings: { themeId: null, bgMode: 'follow', shows: 'info' },
      check: (out, base) => {
        expect(out.columns).toEqual([]);
        expect(out.widget).toBeNull();
        expect(out.info).toEqual(base.info);
        expect(out.background).toEqual(base.background);
      },
    },
  ];
  it.each(cases)('$name', ({ settings, check }) => {
    const s = state({ live });
    check(outputStateFor(s, settings), outputState(s));
  });
});

// Slides keyed 1, c, 2, c, b: the shape of a hymn with a chorus after each verse.
const backendSlides = [
  { label: 'Verse 1', key: '1', text: 'one\ntwo', lines: [] },
  { label: 'Chorus', key: 'c', text: 'chorus', lines: [] },
  { label: 'Verse 2', key: '2', text: 'three', lines: [] },
  { label: 'Chorus', key: 'c', text: 'chorus', lines: [] },
  { label: 'Bridge', key: 'b', text: 'bridge', lines: [] },
];
const song = { id: 5, title: 'Hymn', lang: 'en' };
const slides = backendSlides.map((s) => fromSongSlide(s, 'en'));
const liveAt = (i) => songLive(song, slides, i);

describe('songLive', () => {
  it('builds the live record with the next slide split into lines', () => {
    expect(liveAt(0)).toEqual({
      kind: 'song',
      key: 5,
      index: 0,
      count: 5,
      song: { id: 5, title: 'Hymn', ccli: null, copyright: null },
      columns: [{ text: 'one\ntwo', lang: 'en', ref: '', translit: null }],
      title: 'Hymn',
      eventName: '',
      next: { lines: [{ text: 'chorus', lang: 'en' }] },
    });
    expect(liveAt(4).next).toBeNull();
  });
  it.each([-1, 5, 1.5])('refuses index %s', (i) => expect(songLive(song, slides, i)).toBeNull());
  it("carries the song's copyright line to the screens with where the slide is and the church's licence", () => {
    const rights = { ...song, ccli: '22025', copyright: 'Public domain' };
    const last = outputState({ ...state(), live: songLive(rights, slides, 4), display: { ...state().display, ccliLicence: '1234' } });
    expect(last.info).toMatchObject({ song: { ccli: '22025', copyright: 'Public domain' }, slide: { index: 4, count: 5 }, licence: '1234' });
    // Anything but a song has no line.
    const verse = outputState({ ...state(), live: { kind: 'bible', key: 'x', index: 0, columns: [] } });
    expect([verse.info.song, verse.info.slide]).toEqual([null, null]);
  });
});

describe('stepping and stanza hotkeys', () => {
  const other = { ...liveAt(1), key: 99 };
  it.each([
    ['next from the live slide', { live: liveAt(1), selected: 0 }, 1, 2],
    ['back from the live slide', { live: liveAt(1), selected: 3 }, -1, 0],
    ['past the last slide stays on it', { live: liveAt(4), selected: 4 }, 1, 4],
    ['before the first slide stays on it', { live: liveAt(0), selected: 0 }, -1, 0],
    ['another song live: starts at the selection', { live: other, selected: 3 }, 1, 3],
    ['nothing live or selected: the first slide', { live: null, selected: -1 }, 1, 0],
  ])('%s', (_, where, d, want) => {
    expect(stepTarget({ song, slides, ...where }, d)).toBe(want);
  });

  it('declines without a song', () => {
    expect(stepTarget({ song: null, slides: [], live: null, selected: -1 }, 1)).toBeNull();
    expect(jumpTarget({ song: null, slides: [], live: null, selected: -1 }, 'c')).toBeNull();
  });

  it.each([
    ['first chorus from the start', { live: null, selected: -1 }, 'c', 1],
    ['next chorus after the live one', { live: liveAt(1), selected: 1 }, 'c', 3],
    ['wraps from the last chorus', { live: liveAt(3), selected: 3 }, 'c', 1],
    ['wraps when the current slide is past every chorus', { live: liveAt(4), selected: 4 }, 'c', 1],
    ['upper case keys count as lower case', { live: liveAt(0), selected: 0 }, 'C', 1],
    ['uses the selection when another song is live', { live: other, selected: 2 }, 'c', 3],
    ['a single stanza key goes back to itself', { live: liveAt(2), selected: 2 }, '2', 2],
    ['a key no slide has declines', { live: liveAt(0), selected: 0 }, 'x', null],
  ])('%s', (_, where, key, want) => {
    expect(jumpTarget({ song, slides, ...where }, key)).toBe(want);
  });
});
