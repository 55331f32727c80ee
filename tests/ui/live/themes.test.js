import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

import { invoke } from '../../../ui/js/core/api.js';
import { FALLBACK_THEME } from '../../../ui/js/stage/index.js';
import { createStore } from '../../../ui/js/core/store.js';
import { enrichTheme, loadThemes, resolveTheme } from '../../../ui/js/live/themes.js';
import { bridge } from '../fake-api.js';

// Files as the desktop shell shows them.
const url = (path) => `asset://localhost/${encodeURIComponent(path)}`;
bridge.fileUrl = url;

const row = (id, name, theme = { font: 'sans', layers: [] }) => ({ id, name, theme });

const pictureTheme = () => ({
  font: 'sans',
  background: { mode: 'image', media_id: 1, fit: 'cover' },
  layers: [
    { id: 'i1', kind: 'image', media_id: 1 },
    { id: 'i2', kind: 'image', media_id: 2 }, // no file yet
    { id: 'i3', kind: 'image', media_id: 99 }, // not in the library
    { id: 's1', kind: 'shape', media_id: 1 }, // not a picture layer
    {
      id: 'g1',
      kind: 'group',
      children: [
        { id: 'm1', kind: 'image', media_id: 3 },
        { id: 't1', kind: 'lyrics', media_id: null },
      ],
    },
  ],
});

const media = [
  { id: 1, kind: 'image', name: 'Sky', path: '/data/media/1.png' },
  { id: 2, kind: 'image', name: 'Pending', path: '' },
  { id: 3, kind: 'image', name: 'Logo', path: '/data/media/3 logo.jpg' },
];

beforeEach(() => {
  invoke.mockReset();
});

describe('loadThemes', () => {
  it('keeps the list as returned and an index by id', async () => {
    const list = [row(3, 'Boxed'), row(1, 'Default')];
    invoke.mockResolvedValue(list);
    const store = createStore({});
    await expect(loadThemes(store)).resolves.toBe(list);
    expect(invoke).toHaveBeenCalledWith('list_themes');
    expect(store.get().themeList).toBe(list);
    expect(store.get().themes).toEqual({ 1: list[1], 3: list[0] });
  });

  it('passes the backend error on and leaves the store alone', async () => {
    invoke.mockRejectedValue('database is locked');
    const store = createStore({ themeList: [row(1, 'Default')] });
    await expect(loadThemes(store)).rejects.toBe('database is locked');
    expect(store.get().themeList).toHaveLength(1);
  });
});

describe('resolveTheme', () => {
  const themes = [row(1, 'Default', { name: 'one', layers: [] }), row(2, 'Boxed', { name: 'two', layers: [] }), row(3, 'Lower', { name: 'three', layers: [] })];
  const stateWith = (display) =>
    createStore({ themeList: themes, themes: Object.fromEntries(themes.map((r) => [r.id, r])), display, media: [] });

  it.each([
    ['its own theme', 2, { themeId: 3 }, 'two'],
    ['the default theme when it has none', null, { themeId: 3 }, 'three'],
    ['the default theme when its own is gone', 42, { themeId: 3 }, 'three'],
    ['the first theme without a default', null, { themeId: null }, 'one'],
    ['the first theme when the default is gone', undefined, { themeId: 77 }, 'one'],
    ['the first theme without display settings', null, undefined, 'one'],
  ])('takes %s', (_, id, display, expected) => {
    expect(resolveTheme(id, stateWith(display)).name).toBe(expected);
  });

  it("falls back to the renderer's theme when there are no themes", () => {
    const store = createStore({ themeList: [], themes: {}, display: { themeId: 1 } });
    expect(resolveTheme(1, store)).toEqual(enrichTheme(FALLBACK_THEME, store));
    expect(resolveTheme(null, createStore({}))).toMatchObject({ font: FALLBACK_THEME.font });
  });

  it('adds picture addresses', () => {
    const store = createStore({ themeList: [row(1, 'P', pictureTheme())], themes: {}, media });
    expect(resolveTheme(null, store).layers[0].url).toBe(url('/data/media/1.png'));
  });
});

describe('enrichTheme', () => {
  it('gives image layers and an image background the address of their library file', () => {
    const theme = pictureTheme();
    const before = structuredClone(theme);
    const out = enrichTheme(theme, createStore({ media }));

    expect(out.background.url).toBe(url('/data/media/1.png'));
    expect(out.layers[0].url).toBe(url('/data/media/1.png'));
    expect(out.layers[4].children[0].url).toBe(url('/data/media/3 logo.jpg'));
    // No address for a picture without a file, one not in the library, or a layer that
    // is not a picture.
    for (const l of [out.layers[1], out.layers[2], out.layers[3], out.layers[4].children[1]]) expect(l).not.toHaveProperty('url');
    // The stored theme is never changed.
    expect(theme).toEqual(before);
  });

  it.each([
    ['a background that does not show a picture', { mode: 'color', media_id: 1 }],
    ['a picture background whose picture is gone', { mode: 'image', media_id: 5 }],
    ['a picture background without a picture', { mode: 'image', media_id: null }],
  ])('gives no address to %s', (_, background) => {
    const out = enrichTheme({ background, layers: [] }, createStore({ media }));
    expect(out.background).not.toHaveProperty('url');
    expect(out.background).toEqual(background);
  });

  it('drops an address that no longer fits', () => {
    const theme = { layers: [{ id: 'i', kind: 'image', media_id: 9, url: 'asset://old' }] };
    expect(enrichTheme(theme, createStore({ media })).layers[0]).not.toHaveProperty('url');
    expect(theme.layers[0].url).toBe('asset://old');
  });

  it('works before the media list has arrived', () => {
    const out = enrichTheme(pictureTheme(), createStore({}));
    expect(out.layers[0]).not.toHaveProperty('url');
    expect(out.layers).toHaveLength(5);
  });
});
