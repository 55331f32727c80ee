import { describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

import { teamStage } from '../../../ui/js/live/team-stage.js';
import { bridge } from '../fake-api.js';

// Files as the desktop shell shows them: addresses of its loopback media server.
bridge.fileUrl = (path) => `http://127.0.0.1:41234/media/${encodeURIComponent(path)}?t=secret`;

const STAGE_THEME = {
  font: 'sans',
  background: { mode: 'image', media_id: 7, color: '#203040' },
  layers: [
    { id: 'g', kind: 'group', children: [{ id: 't1', kind: 'lyrics' }, { id: 'pic', kind: 'image', media_id: 7 }] },
    { id: 'n1', kind: 'next', text: 'Next' },
    { id: 'l2', kind: 'clock' },
    { id: 'l3', kind: 'timer' },
  ],
};
const AUDIENCE_THEME = { font: 'sans', layers: [{ id: 'a', kind: 'lyrics' }] };
const THEMES = [
  { id: 1, name: 'Default', theme: AUDIENCE_THEME },
  { id: 9, name: 'Stage display', theme: STAGE_THEME },
];
const MEDIA = {
  7: { id: 7, kind: 'image', name: 'Sky', path: '/srv/church/media/sky.png' },
  8: { id: 8, kind: 'video', name: 'Waves', path: '/srv/church/media/waves.mp4', thumb: '/srv/church/media/waves.jpg' },
};

function state(patch = {}) {
  return {
    live: {
      kind: 'song',
      title: 'Nalla Yesu',
      columns: [{ text: 'യേശു നല്ലവൻ', lang: 'ml' }],
      next: { lines: [{ text: 'അവൻ എന്നെ', lang: 'ml' }] },
      bg: { mode: 'media', media_id: 8 },
      song: { id: 3, ccli: null, copyright: null },
      index: 0,
      count: 2,
    },
    black: false,
    logo: true,
    display: { bg: '#111111', bgMode: 'media', bgMedia: 8, themeId: 1, translit: 'off', langFonts: { ml: { scale: 110 } }, logoMedia: 7, ccliLicence: '123' },
    media: MEDIA,
    themes: Object.fromEntries(THEMES.map((t) => [t.id, t])),
    themeList: THEMES,
    serviceTimer: { mode: 'down', durationMs: 60000, running: true, endsAt: 1_000_000, startedAt: null, remainingMs: 60000, elapsedMs: 0 },
    outputAspect: 4 / 3,
    ...patch,
  };
}

describe('teamStage: the stage screen for a phone', () => {
  it('carries no address of the media server anywhere: pictures and videos become the theme colour', () => {
    const out = teamStage(state(), { settings: { themeId: 9, bgMode: 'follow', shows: 'live' }, aspect: 16 / 10 });
    const text = JSON.stringify(out);
    for (const leak of ['127.0.0.1:41234', 'srv/church', 'secret', '"url"', '"poster"']) expect(text, leak).not.toContain(leak);
    expect(out.theme.background).toEqual({ mode: 'color', color: '#203040' });
    expect(out.theme.layers[0].children[1]).toMatchObject({ kind: 'image', media_id: 7 });
    expect(out.logo).toBeNull();
    // The display's settings go down to what the renderer reads.
    expect(Object.keys(out.display).sort()).toEqual(['bg', 'langFonts', 'translit']);
    expect(out.aspect).toBe(16 / 10);
  });

  it('draws what the stage screen draws: the live slide, the next lines, the title and the service timer', () => {
    const out = teamStage(state(), { settings: { themeId: 9, bgMode: 'follow', shows: 'live' }, aspect: 16 / 9 });
    expect(out.columns[0].lines.map((l) => l.text)).toEqual(['യേശു നല്ലവൻ']);
    expect(out.info.next.lines[0].text).toBe('അവൻ എന്നെ');
    expect(out.info.title).toBe('Nalla Yesu');
    expect(out.info.timer).toMatchObject({ type: 'timer', endsAt: 1_000_000 });
    expect(out.theme.layers.map((l) => l.kind)).toEqual(['group', 'next', 'clock', 'timer']);
  });

  it.each([
    ['a video background under a theme that follows it', 8, { mode: 'inherit' }, '#111111'],
    ['a picture background under a theme of its own colour', 7, { mode: 'color', color: '#334455' }, '#334455'],
  ])('%s: the background is a plain colour', (_what, mediaId, background, colour) => {
    const themes = [{ id: 9, name: 'Stage', theme: { ...STAGE_THEME, background } }];
    const s = state({
      live: { ...state().live, bg: { mode: 'media', media_id: mediaId } },
      themes: { 9: themes[0] },
      themeList: themes,
    });
    const out = teamStage(s, { settings: { themeId: 9, bgMode: 'follow', shows: 'live' }, aspect: 16 / 9 });
    expect(out.background).toMatchObject({ kind: 'color', color: colour });
  });

  it('a screen that shows information only sends no slide text', () => {
    const out = teamStage(state(), { settings: { themeId: null, bgMode: 'follow', shows: 'info' }, aspect: 16 / 9 });
    expect(out.columns).toEqual([]);
  });

  it('with no stage screen set up, the first theme with the next lines is used at the console’s aspect', () => {
    const out = teamStage(state(), null);
    expect(out.theme.layers.map((l) => l.kind)).toEqual(['group', 'next', 'clock', 'timer']);
    expect(out.aspect).toBe(4 / 3);
    const none = teamStage(state({ themeList: [THEMES[0]], themes: { 1: THEMES[0] }, outputAspect: undefined }), null);
    expect(none.theme.layers.map((l) => l.kind)).toEqual(['lyrics']);
    expect(none.aspect).toBe(16 / 9);
  });
});

describe('the feed publishes the stage screen', () => {
  it('with each change of what is live, of the stage theme and the timer, and again when the screens change', async () => {
    const { createStore } = await import('../../../ui/js/core/store.js');
    const { createTeamFeed } = await import('../../../ui/js/live/team-feed.js');
    const store = createStore(state({ themes: {}, themeList: [] }));
    const published = [];
    let screen = null;
    const feed = createTeamFeed({ store, publish: async (s) => published.push(s), loadSong: async () => null, stageScreen: () => screen });
    const last = async (n) => {
      await vi.waitFor(() => expect(published.length).toBeGreaterThanOrEqual(n));
      return published.at(-1).stage;
    };
    // No theme list yet: the renderer's own fallback, without the next lines.
    expect(JSON.stringify((await last(1)).theme)).not.toContain('"next"');
    store.set({ themes: Object.fromEntries(THEMES.map((t) => [t.id, t])), themeList: THEMES });
    expect((await last(2)).theme.layers.map((l) => l.kind)).toEqual(['group', 'next', 'clock', 'timer']);
    store.set({ serviceTimer: { ...state().serviceTimer, endsAt: 2_000_000 } });
    expect((await last(3)).info.timer.endsAt).toBe(2_000_000);
    // The operator makes a screen of information only the stage screen.
    screen = { settings: { themeId: null, bgMode: 'follow', shows: 'info' }, aspect: 21 / 9 };
    feed.refresh();
    const refreshed = await last(4);
    expect([refreshed.columns, refreshed.aspect]).toEqual([[], 21 / 9]);
    feed.dispose();
    feed.refresh();
    store.set({ black: true });
    await Promise.resolve();
    expect(published).toHaveLength(4);
  });
});
