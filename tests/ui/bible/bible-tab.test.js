import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import fs from 'node:fs';
import path from 'node:path';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

import { invoke } from '../../../ui/js/core/api.js';
import { createStore } from '../../../ui/js/core/store.js';
import { initShortcuts, on } from '../../../ui/js/core/shortcuts.js';
import { createBibleTab } from '../../../ui/js/bible/bible-tab.js';
import { watchLeaks } from '../leaks.js';

const page = /<body>([\s\S]*)<\/body>/.exec(fs.readFileSync(path.resolve(process.cwd(), 'ui/index.html'), 'utf8'))[1];

// A small two-version Bible: Genesis has 2 chapters of 3 verses, Exodus 1 chapter of 2.
// The Malayalam version lacks Genesis 2:2.
const BOOKS = [
  { usfm: 'GEN', name: 'Genesis', chapters: 2 },
  { usfm: 'EXO', name: 'Exodus', chapters: 1 },
];
const SIZE = { 'GEN.1': 3, 'GEN.2': 3, 'EXO.1': 2 };
const text = (id, book, ch, v) => (id === 'ml' && `${book}.${ch}.${v}` === 'GEN.2.2' ? '' : `${id} ${book} ${ch}:${v}`);

function chapter({ translations, book, chapter: ch }) {
  const n = SIZE[`${book}.${ch}`] ?? 0;
  return Array.from({ length: n }, (_, i) => ({
    id: `${book}.${ch}.${i + 1}`,
    num: i + 1,
    texts: translations.map((t) => text(t, book, ch, i + 1)),
  }));
}

let gate; // when set, bible_chapter answers wait for the test to release them
const backend = {
  bible_books: ({ translation }) => BOOKS.map((b) => ({ ...b, name: translation === 'ml' ? `ml-${b.name}` : b.name })),
  bible_chapter: (args) => (gate ? gate(args) : chapter(args)),
  cross_refs: ({ reference }) => (reference === 'GEN.1.1' ? [{ reference: 'EXO.1.2', label: 'Exodus 1:2', book: 'EXO', chapter: 1, verse: 2, text: 'x', votes: 9 }] : []),
  // Only the English version knows the English names.
  parse_reference: ({ translation, input }) =>
    translation === 'en' && /^gen(esis)? 2:3$/i.test(input) ? { book: 'GEN', chapter: 2, verse: 3, verse_end: null } : null,
  search_bible: ({ query }) => (query === 'light' ? [{ book: 'EXO', chapter: 1, verse: 2, label: 'Exodus 1:2', text: 'light' }] : []),
};

let store;
let tab;
let searchBox;
const versions = [
  { id: 'en', abbr: 'EN', name: 'English', lang: 'en' },
  { id: 'ml', abbr: 'ML', name: 'Malayalam', lang: 'ml' },
];

beforeEach(async () => {
  document.body.innerHTML = page; // a test fixture: the page's own static frame
  initShortcuts();
  gate = null;
  invoke.mockReset();
  invoke.mockImplementation(async (cmd, args) => {
    if (!backend[cmd]) throw `unexpected ${cmd}`;
    return backend[cmd](args);
  });
  store = createStore({ live: null, display: { translit: 'off' }, autoLive: true, bibleVersions: [...versions] });
  searchBox = document.createElement('input');
  tab = mount();
  store.subscribe((state, keys) => tab.changed(state, keys));
  await tab.activate();
});

afterEach(() => tab.dispose());

// The tab in its section, with the shared search box in the tab's search slot.
function mount() {
  const made = createBibleTab({ root: document.getElementById('view-bible'), store, searchBox, setLive: (live) => store.set({ live }), chooseEvent: () => {} });
  made.searchSlot.append(searchBox);
  return made;
}

const verseRows = () => [...document.querySelectorAll('#verses-body .verse-row')];
const rowTexts = () => verseRows().map((r) => [...r.querySelectorAll('.verse-col')].map((c) => c.textContent));
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the Bible view', () => {
  it('opens on the Malayalam version at its first book and chapter', () => {
    expect(document.getElementById('verses-title').textContent).toBe('ml-Genesis 1');
    expect(document.getElementById('verses-title').getAttribute('lang')).toBe('ml');
    expect(rowTexts()).toEqual([['ml GEN 1:1'], ['ml GEN 1:2'], ['ml GEN 1:3']]);
    expect(document.getElementById('xrefs-toggle').textContent).toBe('Related verses (1)');
    expect(document.getElementById('xrefs-toggle').hidden).toBe(false);
  });

  it('shows an empty middle column for a missing verse and leaves it out of the live columns', async () => {
    await tab.view.setTranslations(['en', 'ml']);
    await tab.view.openVerse('GEN', 2, 2);
    expect(rowTexts()[1]).toEqual(['en GEN 2:2', '']);
    expect(tab.step(1)).toBe(true); // first press: the selected verse goes live
    await vi.waitFor(() => expect(store.get().live?.key).toBe('GEN.2.2'));
    expect(store.get().live.columns).toEqual([{ text: 'en GEN 2:2', lang: 'en', ref: 'Genesis 2:2' }]);
    expect(verseRows()[1].classList.contains('is-live')).toBe(true);
  });

  it('steps across a chapter end, a book end, and stops before the first verse', async () => {
    await tab.view.openVerse('GEN', 1, 3);
    tab.step(1);
    await vi.waitFor(() => expect(store.get().live?.key).toBe('GEN.1.3'));
    tab.step(1);
    await vi.waitFor(() => expect(store.get().live?.key).toBe('GEN.2.1'));
    expect(document.getElementById('verses-title').textContent).toBe('ml-Genesis 2');
    // The live verse is in this chapter now, so steps go on from it, not from the selection.
    tab.step(1);
    tab.step(1);
    await vi.waitFor(() => expect(store.get().live?.key).toBe('GEN.2.3'));
    tab.step(1);
    await vi.waitFor(() => expect(store.get().live?.key).toBe('EXO.1.1'));
    tab.step(-1);
    await vi.waitFor(() => expect(store.get().live?.key).toBe('GEN.2.3'));

    await tab.view.openVerse('GEN', 1, 1);
    tab.step(-1);
    await vi.waitFor(() => expect(store.get().live?.key).toBe('GEN.1.1'));
    tab.step(-1);
    await flush();
    expect(store.get().live.key).toBe('GEN.1.1');
    expect(document.getElementById('verses-title').textContent).toBe('ml-Genesis 1');
  });

  it('never shows an older chapter after a newer one when answers come back out of order', async () => {
    const held = [];
    gate = (args) => new Promise((resolve) => held.push(() => resolve(chapter(args))));
    const older = tab.view.openVerse('GEN', 2, null);
    const newer = tab.view.openVerse('EXO', 1, null);
    await vi.waitFor(() => expect(held).toHaveLength(2));
    held[1]();
    await newer;
    held[0]();
    await older;
    expect(document.getElementById('verses-title').textContent).toBe('ml-Exodus 1');
    expect(rowTexts()).toEqual([['ml EXO 1:1'], ['ml EXO 1:2']]);
  });

  it('goes to a typed reference, searches words otherwise, and marks the box when neither finds anything', async () => {
    const type = (value) => {
      searchBox.value = value;
      searchBox.dispatchEvent(new Event('input'));
      tab.onSearchKey(new KeyboardEvent('keydown', { key: 'Enter', cancelable: true }));
    };

    await tab.view.setTranslations(['ml', 'en']); // the Malayalam version leads
    type('Genesis 2:3');
    await vi.waitFor(() => expect(document.getElementById('verses-title').textContent).toBe('ml-Genesis 2'));
    expect(document.querySelector('#verses-body [aria-selected="true"]').textContent).toContain('ml GEN 2:3');
    expect(document.activeElement).toBe(document.querySelector('#verses-body .listbox'));
    await tab.view.setTranslations(['ml']); // only Malayalam chosen: an installed English version still reads it
    await tab.view.openVerse('EXO', 1, 1);
    type('Gen 2:3');
    await vi.waitFor(() => expect(document.getElementById('verses-title').textContent).toBe('ml-Genesis 2'));
    expect(searchBox.classList.contains('invalid')).toBe(false);

    type('light');
    await vi.waitFor(() => expect(document.querySelector('.bible-search-head')?.textContent).toBe('1 verse with “light”'));
    expect(tab.search.isOpen).toBe(true);
    expect(searchBox.classList.contains('invalid')).toBe(false);

    type('zzzz');
    await vi.waitFor(() => expect(searchBox.classList.contains('invalid')).toBe(true));
    expect(searchBox.getAttribute('aria-invalid')).toBe('true');
    expect(document.querySelector('.bible-search-head').textContent).toBe('No verse has all of “zzzz”.');
    searchBox.dispatchEvent(new Event('input'));
    expect(searchBox.classList.contains('invalid')).toBe(false);
    expect(tab.search.isOpen).toBe(false);
  });

  // A tab over `list` as the installed versions.
  async function remount(list) {
    store.set({ bibleVersions: list });
    tab.dispose();
    document.body.innerHTML = page;
    searchBox = document.createElement('input');
    tab = mount();
    await tab.activate();
  }

  it('clears the tab and shows the notice when the last Bible goes, and opens the first book when one comes', async () => {
    const list = versions.slice();
    await remount(list);
    await vi.waitFor(() => expect(verseRows()).toHaveLength(3));

    store.set({ bibleVersions: [] });
    await vi.waitFor(() => expect(verseRows()).toHaveLength(0));
    expect(document.getElementById('bible-panes').classList.contains('no-bible')).toBe(true);
    expect(document.querySelector('.no-bible-notice h2').textContent).toBe('No Bible installed');
    expect(document.getElementById('verses-title').textContent).toBe('');

    store.set({ bibleVersions: [versions[0]] });
    await vi.waitFor(() => expect(document.getElementById('verses-title').textContent).toBe('Genesis 1'));
    expect(document.querySelector('.no-bible-notice')).toBeNull();
    expect(document.getElementById('bible-panes').classList.contains('no-bible')).toBe(false);
  });

  it('opens the first book of the first Bible installed while the tab is shown with none', async () => {
    const list = [];
    await remount(list);
    expect(document.querySelector('.no-bible-notice')).not.toBeNull();

    store.set({ bibleVersions: [versions[0]] });
    await vi.waitFor(() => expect(document.getElementById('verses-title').textContent).toBe('Genesis 1'));
    expect(verseRows()).toHaveLength(3);
  });

  it('closes the search results when a tab is shown, so the next Escape goes on to that tab', async () => {
    const escapes = vi.fn(() => true);
    const stop = on('escape', escapes); // what the shown tab does with Escape
    await tab.search.run('light');
    expect(document.querySelector('.bible-search-popup')).not.toBeNull();
    store.set({ tab: 'events' });
    expect(document.querySelector('.bible-search-popup')).toBeNull();
    expect(tab.search.isOpen).toBe(false);
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    expect(escapes).toHaveBeenCalledTimes(1);
    stop();
  });

  it('leaves no listener, timer or popup behind after dispose', async () => {
    tab.dispose();
    document.body.innerHTML = page;
    searchBox = document.createElement('input');
    const watch = watchLeaks();
    tab = mount();
    await tab.activate();
    await tab.search.run('light');
    expect(watch.leaks()).not.toEqual([]);
    tab.dispose();
    expect(document.querySelector('.bible-search-popup')).toBeNull();
    watch.assertNone();
  });
});
