import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import fs from 'node:fs';
import path from 'node:path';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

import { invoke, openFileDialog } from '../../../ui/js/core/api.js';
import { bridge } from '../fake-api.js';
import { createStore } from '../../../ui/js/core/store.js';
import { createSongsTab } from '../../../ui/js/songs/songs-tab.js';
import { dispatchDrop } from '../../../ui/js/core/file-drop.js';
import { importSummary, progressText } from '../../../ui/js/songs/song-import.js';

const page = /<body>([\s\S]*)<\/body>/.exec(fs.readFileSync(path.resolve(process.cwd(), 'ui/index.html'), 'utf8'))[1];
const { fire } = bridge; // program events the test sends
const note = () => document.getElementById('songs-import-status');

describe('import texts', () => {
  it('tells what came in, what was skipped and why each failure failed', () => {
    const cases = [
      [{ imported: [1, 2], duplicates: [], failed: [] }, 'Imported 2 songs.', []],
      [{ imported: [1], duplicates: ['/a/b.txt'], failed: [] }, 'Imported 1 song. Skipped 1 already in the library.', []],
      [
        { imported: [], duplicates: [], failed: [{ path: '/x/bad.xml', error: 'The file is not well-formed XML.' }, { path: 'C:\\s\\big.txt', error: 'Too big.' }] },
        'No songs were imported. 2 could not be imported:',
        ['bad.xml: The file is not well-formed XML.', 'big.txt: Too big.'],
      ],
      [
        {
          imported: [1, 2],
          duplicates: [],
          failed: [{ path: '/x/bad.xml', error: 'Broken.' }],
          warnings: [{ path: '/x/odd.xml', warning: 'Chord one was left out.' }, { path: '/x/odd.xml', warning: 'Chord two was left out.' }],
        },
        'Imported 2 songs. 1 could not be imported; 1 song came in with something left out:',
        ['bad.xml: Broken.', 'odd.xml: Chord one was left out.', 'odd.xml: Chord two was left out.'],
      ],
    ];
    for (const [answer, text, failures] of cases) expect(importSummary(answer)).toEqual({ text, failures });
    expect(progressText({ index: 2, total: 5, name: 'b.cho' })).toBe('Importing 2 of 5: b.cho…');
  });
});

describe('importing from the Songs tab', () => {
  let tab;
  let store;
  let finishImport;
  let library;

  beforeEach(() => {
    document.body.innerHTML = page; // a test fixture: the page's own static frame
    bridge.reset();
    library = [{ id: 1, title: 'Old Song', lang: 'en' }];
    invoke.mockReset();
    openFileDialog.mockReset();
    invoke.mockImplementation((cmd, args) => {
      if (cmd === 'search_songs') {
        const q = args.query.toLowerCase();
        return Promise.resolve(library.filter((s) => s.title.toLowerCase().includes(q) && (!args.lang || s.lang === args.lang)));
      }
      if (cmd === 'song_languages') return Promise.resolve([...new Set(library.map((s) => s.lang))]);
      if (cmd === 'get_song') return Promise.resolve({ ...library.find((s) => s.id === args.id), slides: [] });
      if (cmd === 'import_songs') return new Promise((resolve) => (finishImport = resolve));
      return Promise.reject(`unexpected ${cmd}`);
    });
    store = createStore({ tab: 'songs', lang: '', song: null, live: null, display: { translit: 'off', maxLines: 0 }, showChords: false, autoLive: true });
    const searchBox = document.createElement('input');
    tab = createSongsTab({ root: document.getElementById('view-songs'), store, searchBox, setLive: vi.fn(), loadEditor: async () => () => {}, chooseEvent: () => {} });
    tab.searchSlot.append(searchBox);
    store.subscribe((state, keys) => tab.changed(state, keys));
    tab.searchBox = searchBox;
  });

  afterEach(() => tab.dispose());

  it('imports the chosen files, shows progress then the summary, and shows the new songs', async () => {
    openFileDialog.mockResolvedValue(['/songs/a.xml', '/songs/b.cho']);
    store.set({ lang: 'ml' }); // the console's language goes along for files that do not tell
    tab.searchBox.value = 'old';
    const button = document.getElementById('btn-import-songs');
    button.click();
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledWith('import_songs', { paths: ['/songs/a.xml', '/songs/b.cho'], lang: 'ml' }));
    expect(button.disabled).toBe(true);
    expect(note().textContent).toBe('Importing 2 song files…');
    fire('songs:import-progress', { index: 2, total: 2, name: 'b.cho' });
    expect(note().textContent).toBe('Importing 2 of 2: b.cho…');

    library.push({ id: 7, title: 'New Song', lang: 'en' });
    finishImport({ imported: [7], duplicates: [], failed: [{ path: '/songs/b.cho', error: 'The ChordPro file has no {title}.' }] });
    await vi.waitFor(() => expect(store.get().song?.id).toBe(7));
    expect(note().querySelector('div').textContent).toBe('Imported 1 song. 1 could not be imported:');
    expect([...note().querySelectorAll('li')].map((li) => li.textContent)).toEqual(['b.cho: The ChordPro file has no {title}.']);
    // The search text and the Malayalam filter hid the new song, so the whole library shows.
    expect(tab.searchBox.value).toBe('');
    expect(store.get().lang).toBe('');
    expect(tab.songList.items.map((s) => s.title)).toEqual(['Old Song', 'New Song']);
    expect(tab.songList.selectedIndex).toBe(1);
    expect(button.disabled).toBe(false);
    // Progress after the import is no longer heard.
    fire('songs:import-progress', { index: 1, total: 1, name: 'late.txt' });
    expect(note().textContent).not.toContain('late.txt');
  });

  it('does nothing when the dialog is cancelled', async () => {
    openFileDialog.mockResolvedValue([]);
    expect(await tab.chooseAndImport()).toBeNull();
    expect(invoke).not.toHaveBeenCalledWith('import_songs', expect.anything());
    expect(note().textContent).toBe('');
  });

  it('imports files dropped while the Songs tab is open, and leaves other drops alone', async () => {
    store.set({ tab: 'bible' });
    expect(dispatchDrop(['/x/a.txt'])).toBe(false);
    store.set({ tab: 'songs' });
    expect(dispatchDrop(['/x/a.txt'])).toBe(true);
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledWith('import_songs', { paths: ['/x/a.txt'], lang: null }));
    finishImport({ imported: [], duplicates: ['/x/a.txt'], failed: [] });
    await vi.waitFor(() => expect(note().textContent).toBe('No songs were imported. Skipped 1 already in the library.'));
  });

  it('shows a failed import and lets the operator try again', async () => {
    invoke.mockImplementation((cmd) => (cmd === 'import_songs' ? Promise.reject('poisoned lock') : Promise.resolve([])));
    expect(await tab.importSongs(['/x/a.txt'])).toBeNull();
    expect(note().textContent).toBe('The songs could not be imported: poisoned lock');
    expect(document.getElementById('btn-import-songs').disabled).toBe(false);
  });

  it('stops taking drops once disposed', () => {
    tab.dispose();
    expect(dispatchDrop(['/x/a.txt'])).toBe(false);
    tab = { dispose: () => {} };
  });
});
