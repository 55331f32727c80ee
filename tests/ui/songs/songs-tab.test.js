import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import fs from 'node:fs';
import path from 'node:path';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

import { invoke } from '../../../ui/js/core/api.js';
import { createStore } from '../../../ui/js/core/store.js';
import { createSongsTab } from '../../../ui/js/songs/songs-tab.js';

// The console's static frame, without its style sheets and scripts.
const page = /<body>([\s\S]*)<\/body>/.exec(fs.readFileSync(path.resolve(process.cwd(), 'ui/index.html'), 'utf8'))[1];

// Answers that the test releases one by one, in any order.
function pending() {
  const waiting = [];
  const take = () =>
    new Promise((resolve) => {
      waiting.push(resolve);
    });
  return { take, waiting };
}

const SONGS = {
  1: { id: 1, title: 'Amazing Grace', lang: 'en', key: 'G', original_key: 'G', slides: [
    { label: 'Verse 1', key: '1', text: 'Amazing grace', translit: null, lines: [] },
    { label: 'Chorus', key: 'c', text: 'My chains', translit: null, lines: [] },
  ] },
  2: { id: 2, title: 'Be Thou My Vision', lang: 'en', key: null, original_key: null, slides: [
    { label: null, key: null, text: 'Be thou my vision', translit: null, lines: [] },
  ] },
};

let tab;
let store;
let searches;
let loads;
let setLive;

beforeEach(() => {
  document.body.innerHTML = page; // a test fixture: the page's own static frame
  localStorage.clear();
  searches = pending();
  loads = pending();
  invoke.mockReset();
  invoke.mockImplementation((cmd, args) => {
    if (cmd === 'search_songs') return searches.take().then((f) => f(args));
    if (cmd === 'get_song') return loads.take().then((f) => f(args));
    if (cmd === 'song_languages') return Promise.resolve(['en', 'ml']);
    return Promise.reject(`unexpected ${cmd}`);
  });
  store = createStore({ lang: '', song: null, live: null, display: { translit: 'off', maxLines: 0 }, showChords: false, autoLive: true });
  const searchBox = document.createElement('input');
  setLive = vi.fn((live) => store.set({ live }));
  tab = createSongsTab({ root: document.getElementById('view-songs'), store, searchBox, setLive, loadEditor: async () => () => {}, chooseEvent: () => {} });
  tab.searchSlot.append(searchBox);
  store.subscribe((state, keys) => tab.changed(state, keys));
  tab.searchBox = searchBox;
});

afterEach(() => tab.dispose());

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the Songs tab', () => {
  it('drops a search answer that arrives after a newer one', async () => {
    tab.searchBox.value = 'a';
    const older = tab.search();
    tab.searchBox.value = 'am';
    const newer = tab.search();
    expect(invoke.mock.calls.map(([, a]) => a)).toEqual([
      { query: 'a', lang: null },
      { query: 'am', lang: null },
    ]);
    searches.waiting[1](() => [{ id: 1, title: 'Amazing Grace', lang: 'en' }]);
    await newer;
    searches.waiting[0](() => [{ id: 2, title: 'Be Thou My Vision', lang: 'en' }, { id: 1, title: 'Amazing Grace', lang: 'en' }]);
    await older;
    expect(tab.songList.items.map((s) => s.title)).toEqual(['Amazing Grace']);
    expect(document.getElementById('songs-count').textContent).toBe('1 song');
  });

  it('searches in the chosen language', async () => {
    store.set({ lang: 'ml' });
    tab.search();
    expect(invoke).toHaveBeenLastCalledWith('search_songs', { query: '', lang: 'ml' });
  });

  it('shows only the newest song load, its slides with the first selected, and nothing live', async () => {
    tab.songList.setItems([{ id: 1, title: 'Amazing Grace', lang: 'en' }, { id: 2, title: 'Be Thou My Vision', lang: 'en' }]);
    tab.songList.select(0);
    tab.songList.select(1);
    expect(invoke.mock.calls.map(([c, a]) => [c, a.id])).toEqual([['get_song', 1], ['get_song', 2]]);
    loads.waiting[1](() => SONGS[2]);
    await flush();
    loads.waiting[0](() => SONGS[1]);
    await flush();
    expect(store.get().song.id).toBe(2);
    expect(document.getElementById('song-title').textContent).toBe('Be Thou My Vision');
    expect(tab.slideList.items).toHaveLength(1);
    expect(tab.slideList.selectedIndex).toBe(0);
    expect(setLive).not.toHaveBeenCalled();
    expect(document.getElementById('btn-song-edit').disabled).toBe(false);
  });

  it('steps from the selection first, then from the live slide, and jumps by stanza key', async () => {
    expect(tab.step(1)).toBe(false); // no song: the key falls through
    tab.songList.setItems([{ id: 1, title: 'Amazing Grace', lang: 'en' }]);
    tab.songList.select(0);
    loads.waiting[0](() => SONGS[1]);
    await flush();
    expect(tab.step(1)).toBe(true);
    expect(store.get().live).toMatchObject({ kind: 'song', key: 1, index: 0, title: 'Amazing Grace' });
    expect(store.get().live.next).toEqual({ lines: [{ text: 'My chains', lang: 'en' }] });
    tab.step(1);
    expect(store.get().live.index).toBe(1);
    expect(store.get().live.next).toBeNull();
    expect(tab.slideList.el.querySelector('.row.is-live')?.dataset.index).toBe('1');
    expect(tab.jump('1')).toBe(true);
    expect(store.get().live.index).toBe(0);
    expect(tab.jump('z')).toBe(false);
  });

  it('asks get_song for the stored key change and line limit', async () => {
    localStorage.setItem('transpose', JSON.stringify({ 1: 2 }));
    store.set({ display: { translit: 'off', maxLines: 4 } });
    tab.songList.setItems([{ id: 1, title: 'Amazing Grace', lang: 'en' }]);
    tab.songList.select(0);
    expect(invoke).toHaveBeenLastCalledWith('get_song', { id: 1, maxLines: 4, transpose: 2 });
  });
});

describe('the language filter', () => {
  it('offers All languages first, then the codes in use by name, and sets the filter', async () => {
    await tab.loadLanguages();
    const filter = document.querySelector('#songs-lang-slot .select-btn');
    expect(filter.textContent).toBe('All languages');
    filter.click();
    const rows = [...document.querySelectorAll('[role="option"]')].map((r) => r.textContent);
    expect(rows).toEqual(['All languages', 'English', 'Malayalam']);
    document.querySelectorAll('[role="option"]')[2].click();
    expect(store.get().lang).toBe('ml');
    expect(filter.textContent).toBe('Malayalam');
  });
});
