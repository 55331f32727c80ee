// The Songs tab: search the library, show a song's slides, put them live, change the key,
// edit, delete, add the song to an event and import song files. Answers that arrive after a newer request are
// dropped, so typing fast never shows an old search or song.
import { h, createDisposables, listen, timeout } from '../core/dom.js';
import { keyTip, shortcutTip } from '../core/shortcuts.js';
import { invoke } from '../core/api.js';
import { createListbox } from '../components/listbox.js';
import { createSelect } from '../components/select.js';
import { confirmDialog, languageName } from '../components/form.js';
import { openModal } from '../components/modal.js';
import { createTransposeControl } from '../live/transpose-control.js';
import { fromSongSlide, renderSlideRow, renderSongHit, slidesHaveChords } from '../live/slide-view.js';
import { songOptions } from '../live/transpose.js';
import { jumpTarget, songLive, stepTarget } from '../live/live-state.js';
import { pushDropHandler } from '../core/file-drop.js';
import { importSongFiles, importSummary, pickSongFiles, progressText } from './song-import.js';
import { openSongExport } from './song-export.js';

// The filter's value for "All languages" (the select shows nothing for an empty value).
const ALL = '*';
const hits = (n) => `${n} ${n === 1 ? 'song' : 'songs'}`;

// The tab's panes: the song list with its search slot, the slides of the open song, and the
// slot the console puts the Live pane in. The ids are the ones the style sheet and the
// console's splitters know.
function buildFrame() {
  const button = (props, text) => h('button', { type: 'button', class: 'btn small', ...props }, text);
  const f = {
    searchSlot: h('div', { class: 'search-slot', id: 'songs-search-slot' }),
    newButton: button({ id: 'btn-new-song', title: keyTip('Write a new song', 'Mod+n') }, 'New song'),
    importButton: button(
      { id: 'btn-import-songs', title: 'Import song files (OpenLyrics, ChordPro, OpenSong, text); you can also drop them here' },
      'Import songs…',
    ),
    exportButton: button(
      { id: 'btn-export-songs', title: 'Export songs as OpenLyrics files, into a folder or one zip, for another program' },
      'Export…',
    ),
    langSlot: h('div', { id: 'songs-lang-slot' }),
    count: h('span', { class: 'dim', id: 'songs-count', 'aria-live': 'polite' }),
    importNote: h('div', { class: 'songs-import-note', id: 'songs-import-status', role: 'status', 'aria-live': 'polite' }),
    title: h('h2', { class: 'pane-title', id: 'song-title' }, 'Slides'),
    keySlot: h('div', { id: 'songs-key-slot' }),
    chordsButton: button({ id: 'btn-song-chords', 'aria-pressed': 'false', hidden: true }, 'Chords'),
    editButton: button({ id: 'btn-song-edit', title: shortcutTip('Edit this song', 'song.edit'), disabled: true }, 'Edit'),
    addButton: button({ id: 'btn-song-add', title: shortcutTip('Add this song to an event', 'event.add'), disabled: true }, 'Add to event'),
    added: h('span', { class: 'added-note', id: 'song-added', role: 'status' }),
    liveSlot: h('div', { class: 'live-slot', id: 'songs-live-slot' }),
  };
  f.listPane = h(
    'div',
    { class: 'pane pane-list', id: 'songs-list-pane' },
    h('div', { class: 'pane-head' }, f.searchSlot, f.newButton, f.importButton, f.exportButton),
    h('div', { class: 'pane-sub' }, f.langSlot, f.count),
    f.importNote,
  );
  f.slidesPane = h(
    'div',
    { class: 'pane pane-slides', id: 'songs-slides-pane' },
    h('div', { class: 'pane-head' }, f.title, f.keySlot, f.chordsButton, f.editButton, f.addButton, f.added),
  );
  f.parts = [
    f.listPane,
    h('div', { class: 'splitter', id: 'split-list', 'aria-label': 'Resize the song list' }),
    f.slidesPane,
    h('div', { class: 'splitter', id: 'split-slides', 'aria-label': 'Resize the slide list' }),
    f.liveSlot,
  ];
  return f;
}

/**
 * createSongsTab({ root, store, searchBox, setLive, loadEditor, chooseEvent }): builds the tab
 * into `root` (its section). `searchBox` is the shared search input (its text is this tab's
 * while the tab is open); `loadEditor` loads the editor on demand (it answers a promise of
 * the module's function); `chooseEvent` is the console's event chooser for "Add to event".
 */
export function createSongsTab({ root, store, searchBox, setLive, loadEditor, chooseEvent }) {
  const bag = createDisposables();
  const frame = buildFrame();
  root.append(...frame.parts);
  let searchToken = 0;
  let listed = []; // the songs the list shows: what "Export…" offers besides the open song and all
  let songToken = 0;
  let slides = []; // list slides of the shown song
  let liveMark = -1;

  // ---- song list ------------------------------------------------------------------------
  const songList = createListbox({
    label: 'Songs',
    rowHeight: 30,
    renderRow: renderSongHit,
    getLabel: (hit) => hit.title,
    onSelect: (hit) => loadSong(hit.id),
    onActivate: () => slideList.focus(),
  });
  bag.add(() => songList.destroy());
  songList.el.classList.add('song-list');
  frame.listPane.append(songList.el);

  const langSelect = createSelect({
    label: 'Song language',
    onChange: (code) => store.set({ lang: code && code !== ALL ? code : '' }),
  });
  frame.langSlot.append(langSelect.el);

  async function loadLanguages() {
    let codes = [];
    try {
      codes = await invoke('song_languages');
    } catch {
      // The filter keeps "All languages" only.
    }
    const options = (Array.isArray(codes) ? codes : [])
      .map((code) => ({ value: code, label: languageName(code), lang: code }))
      .sort((a, b) => a.label.localeCompare(b.label));
    langSelect.setOptions([{ value: ALL, label: 'All languages' }, ...options]);
    langSelect.setValue(store.get().lang || ALL);
  }

  /** Searches with the box's text and the language filter; resolves to the hits shown. */
  async function search() {
    const token = ++searchToken;
    const query = searchBox.value;
    const lang = store.get().lang || null;
    let found;
    try {
      found = await invoke('search_songs', { query, lang });
    } catch {
      return null; // a failed search leaves the list as it was
    }
    if (token !== searchToken) return null;
    const list = Array.isArray(found) ? found : [];
    listed = list;
    const keep = store.get().song?.id;
    songList.setItems(list);
    const at = list.findIndex((hit) => hit.id === keep);
    if (at >= 0) songList.select(at, { notify: false });
    frame.count.textContent = hits(list.length);
    return list;
  }

  // ---- the shown song -------------------------------------------------------------------
  const { title, chordsButton, editButton, addButton, added } = frame;

  const slideList = createListbox({
    label: 'Slides',
    pageKeys: false, // PageUp/PageDown step the live slide through the shortcut registry
    renderRow: (row, slide, i) => {
      const s = store.get();
      renderSlideRow(row, slide, i, s.display, s.showChords);
    },
    onPick: (_, i) => {
      if (store.get().autoLive) goLive(i);
    },
    onActivate: (_, i) => goLive(i),
  });
  bag.add(() => slideList.destroy());
  slideList.el.classList.add('slide-list');
  frame.slidesPane.append(slideList.el);

  const keyControl = bag.add(createTransposeControl({ onChange: (id) => loadSong(id) }));
  frame.keySlot.append(keyControl.el);

  async function loadSong(id) {
    const token = ++songToken;
    let song;
    try {
      song = await invoke('get_song', { id, ...songOptions(store, id) });
    } catch {
      return null; // the lists stay as they were
    }
    if (token !== songToken) return null;
    showSong(song);
    return song;
  }

  function showSong(song) {
    slides = song ? (song.slides ?? []).map((s) => fromSongSlide(s, song.lang)) : [];
    store.set({ song: song ?? null });
    title.textContent = song ? song.title : 'Slides';
    if (song?.lang) title.setAttribute('lang', song.lang);
    else title.removeAttribute('lang');
    const chords = slidesHaveChords(slides);
    chordsButton.hidden = !chords;
    keyControl.show(song, chords);
    liveMark = -1;
    slideList.setItems(slides);
    if (slides.length) slideList.select(0, { notify: false });
    markLive();
  }

  function redrawSlides() {
    const at = slideList.selectedIndex;
    slideList.setItems(slides, { keepSelection: true });
    if (at >= 0) slideList.select(at, { notify: false });
    liveMark = -1;
    markLive();
  }

  function markLive() {
    const { live, song } = store.get();
    const at = song && live?.kind === 'song' && live.key === song.id ? live.index : -1;
    if (at === liveMark) return;
    if (liveMark >= 0) slideList.markRow(liveMark, 'is-live', false);
    if (at >= 0) slideList.markRow(at, 'is-live', true);
    liveMark = at;
  }

  function goLive(i) {
    const live = songLive(store.get().song, slides, i);
    if (!live) return;
    slideList.select(i, { notify: false });
    setLive(live);
  }

  function where() {
    const { song, live } = store.get();
    return { song, slides, live, selected: slideList.selectedIndex };
  }

  function step(d) {
    const i = stepTarget(where(), d);
    if (i == null) return false;
    goLive(i);
    return true;
  }

  function jump(key) {
    const i = jumpTarget(where(), key);
    if (i == null) return false;
    goLive(i);
    return true;
  }

  // ---- editing --------------------------------------------------------------------------
  async function openEditor(song) {
    let open;
    try {
      open = await loadEditor();
    } catch (e) {
      added.textContent = `The song editor could not be loaded: ${e}`;
      return;
    }
    open({
      song,
      defaultLang: store.get().lang || '',
      onSaved: (id) => afterSave(id),
      onDelete: song ? (s, closeEditor) => confirmDelete(s, closeEditor) : null,
    });
  }

  async function edit() {
    const shown = store.get().song;
    if (!shown) return false;
    try {
      // The editor works on the song as stored: neither transposed nor split.
      openEditor(await invoke('get_song', { id: shown.id, maxLines: null, transpose: null }));
    } catch (e) {
      added.textContent = String(e);
    }
    return true;
  }

  function newSong() {
    openEditor(null);
  }

  async function afterSave(id) {
    const { live } = store.get();
    const wasLive = live?.kind === 'song' && live.key === id ? live.index : -1;
    await loadLanguages();
    let list = await search();
    if (list && !list.some((hit) => hit.id === id)) {
      // The filter or the search text hides the saved song: show the whole library.
      searchBox.value = '';
      store.set({ lang: '' });
      langSelect.setValue(ALL);
      list = await search();
    }
    const at = list ? list.findIndex((hit) => hit.id === id) : -1;
    if (at >= 0) songList.select(at, { notify: false });
    const song = await loadSong(id);
    if (song && wasLive >= 0 && slides.length) goLive(Math.min(wasLive, slides.length - 1));
  }

  async function confirmDelete(song, closeEditor) {
    const yes = await confirmDialog({
      openModal,
      title: 'Delete song',
      build: (body) => body.append(h('p', null, `Delete ${song.title}? This cannot be undone.`)),
      confirmLabel: 'Delete',
    });
    if (!yes) return;
    await invoke('delete_song', { id: song.id });
    closeEditor?.();
    const { live, song: shown } = store.get();
    if (live?.kind === 'song' && live.key === song.id) setLive(null);
    if (shown?.id === song.id) showSong(null);
    await loadLanguages();
    await search();
  }

  // ---- adding to an event ---------------------------------------------------------------
  let hideNote = () => {};
  function addToEvent() {
    const song = store.get().song;
    if (!song) return false;
    chooseEvent({
      title: 'Add song to event',
      onChoose: async (event) => {
        await invoke('add_event_item', { eventId: event.id, item: { kind: 'song', song_id: song.id } });
        hideNote();
        added.textContent = `Added to ${event.name}`;
        hideNote = bag.add(timeout(() => (added.textContent = ''), 4000));
      },
    });
    return true;
  }

  // ---- importing song files ---------------------------------------------------------------
  const { importButton, importNote } = frame;
  let importing = null; // the running import, so a second one waits for it rather than racing

  function showImportNote(text, failures = []) {
    importNote.replaceChildren();
    if (text) importNote.append(h('div', null, text));
    if (failures.length) importNote.append(h('ul', null, ...failures.map((f) => h('li', null, f))));
  }

  /** Imports `paths` into the library; resolves to the answer, or null when nothing ran. */
  async function importSongs(paths) {
    const list = Array.from(paths ?? []).filter((p) => typeof p === 'string' && p !== '');
    if (!list.length) return null;
    while (importing) await importing.catch(() => {});
    const run = (async () => {
      importButton.disabled = true;
      showImportNote(list.length === 1 ? 'Importing 1 song file…' : `Importing ${list.length} song files…`);
      let result;
      try {
        result = await importSongFiles(list, {
          lang: store.get().lang || null,
          onProgress: (p) => showImportNote(progressText(p)),
        });
      } catch (e) {
        showImportNote(`The songs could not be imported: ${e}`);
        return null;
      } finally {
        importButton.disabled = false;
      }
      const summary = importSummary(result);
      showImportNote(summary.text, summary.failures);
      await showImported(result?.imported ?? []);
      return result;
    })();
    importing = run;
    try {
      return await run;
    } finally {
      if (importing === run) importing = null;
    }
  }

  // The list is reloaded; when the filter or the search text hides the new songs, the
  // whole library is shown, and the first new song is opened.
  async function showImported(ids) {
    await loadLanguages();
    let list = await search();
    if (!ids.length) return;
    if (list && !list.some((hit) => ids.includes(hit.id))) {
      searchBox.value = '';
      store.set({ lang: '' });
      langSelect.setValue(ALL);
      list = await search();
    }
    const at = list ? list.findIndex((hit) => hit.id === ids[0]) : -1;
    if (at >= 0) songList.select(at, { notify: false });
    await loadSong(ids[0]);
  }

  async function chooseAndImport() {
    const paths = await pickSongFiles();
    return importSongs(paths);
  }

  // ---- wiring ---------------------------------------------------------------------------
  bag.add(listen(importButton, 'click', () => {
    chooseAndImport().catch((e) => showImportNote(String(e)));
  }));
  bag.add(
    listen(frame.exportButton, 'click', () => openSongExport({ song: store.get().song, listed, onDone: (text) => showImportNote(text) })),
  );
  bag.add(
    pushDropHandler((paths) => {
      if (store.get().tab !== 'songs') return false;
      importSongs(paths).catch((e) => showImportNote(String(e)));
      return true;
    }),
  );
  bag.add(listen(frame.newButton, 'click', () => newSong()));
  bag.add(listen(editButton, 'click', () => edit()));
  bag.add(listen(addButton, 'click', () => addToEvent()));
  bag.add(listen(chordsButton, 'click', () => store.set({ showChords: !store.get().showChords })));

  // ---- the shared search box while this tab is shown ----------------------------------------
  /** Keys in the search box (without Ctrl, Alt or Meta); true when handled. */
  function onSearchKey(e) {
    if (e.key !== 'ArrowDown' && e.key !== 'Enter') return false;
    e.preventDefault();
    if (songList.selectedIndex < 0 && songList.length) songList.select(0);
    songList.focus();
    return true;
  }
  /** Escape in this tab: clears the search first, then goes to the song list. */
  function escape() {
    if (searchBox.value !== '') {
      searchBox.value = '';
      search();
      return true;
    }
    if (songList.el.contains(document.activeElement)) return false;
    songList.focus();
    return true;
  }

  return {
    searchSlot: frame.searchSlot,
    searchLabels: { placeholder: 'Search title or lyrics', label: 'Search songs' },
    liveSlot: frame.liveSlot,
    activate: () => songList.focus(),
    /** Opens the live song at its live slide. */
    async showLive(live) {
      if (live?.kind !== 'song') return false;
      if (store.get().song?.id !== live.key && !(await loadSong(live.key))) return false;
      const at = songList.items?.findIndex?.((hit) => hit.id === live.key) ?? -1;
      if (at >= 0) songList.select(at, { notify: false });
      if (live.index < slides.length) slideList.select(live.index, { notify: false });
      slideList.focus();
      return true;
    },
    onSearchKey,
    onSearchInput: () => search(),
    escape,
    redraw: () => redrawSlides(),
    songList,
    slideList,
    search,
    loadLanguages,
    step,
    jump,
    edit,
    newSong,
    addToEvent,
    importSongs,
    chooseAndImport,
    markLive,
    redrawSlides,
    reloadSong: () => (store.get().song ? loadSong(store.get().song.id) : null),
    focus: () => songList.focus(),
    /** Store changes this tab follows (called by the console's one subscriber). */
    changed(state, keys) {
      if (keys.includes('song')) {
        editButton.disabled = !state.song;
        addButton.disabled = !state.song;
      }
      if (keys.includes('showChords')) chordsButton.setAttribute('aria-pressed', state.showChords ? 'true' : 'false');
      if (keys.includes('live') || keys.includes('song')) markLive();
      if (keys.includes('lang')) search();
      if (keys.includes('showChords')) redrawSlides();
    },
    dispose() {
      bag.dispose();
      for (const part of frame.parts) part.remove();
    },
  };
}
