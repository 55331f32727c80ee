// The operator console: builds the page on its static frame, owns the store and the live
// state, and wires the toolbar, tabs, shortcuts, previews and the Songs tab. The song editor
// is loaded the first time it opens, which keeps start-up short.
import { h, listen } from '../core/dom.js';
import { invoke, listen as listenEvent } from '../core/api.js';
import { initDesktopFeel, initTheme } from '../core/desktop.js';
import { initErrorLog, report } from '../core/error-log.js';
import { initShortcuts, on } from '../core/shortcuts.js';
import { startUpdates } from '../settings/updates.js';
import { createStore } from '../core/store.js';
import { dialogOpen, isTextField } from '../core/focus.js';
import { getPref, setPref } from '../core/prefs.js';
import { loadThemes } from '../live/themes.js';
import { setLanguageStyles, languageStylesKey } from '../stage/index.js';
import { initSplitter } from '../components/splitter.js';
import { outputState, outputStateFor } from '../live/live-state.js';
import { createLivePane } from '../live/live-pane.js';
import { createSongsTab } from '../songs/songs-tab.js';
import { createBibleTab } from '../bible/bible-tab.js';
import { createScreens } from '../screens/screens-tab.js';
import { loadDisplay } from '../live/display-settings.js';
import { createDisplayPanel } from '../live/display-panel.js';
import { loadMedia } from '../media/media.js';
import { initFileDrop } from '../core/file-drop.js';
import { createMediaView } from '../media/media-tab.js';
import { reportVideo, setVideoCommander } from '../media/media-player.js';
import { createEventsView } from '../events/events-tab.js';
import { createServiceTimerSection, loadServiceTimer } from '../live/service-timer.js';

const TABS = ['events', 'songs', 'bible', 'media', 'themes', 'screens'];
const SEARCH = {
  songs: { placeholder: 'Search title or lyrics', label: 'Search songs' },
  bible: { placeholder: 'Go to a verse (John 3:16) or search words', label: 'Go to Bible reference' },
};

const byId = (id) => document.getElementById(id);

async function start() {
  initTheme();
  initDesktopFeel();
  initErrorLog();
  initShortcuts();

  const store = createStore({
    tab: 'events',
    lang: '',
    song: null,
    live: null,
    black: false,
    outputOpen: false,
    update: null,
    serviceTimer: loadServiceTimer(),
    display: loadDisplay(),
    media: {},
    mediaList: [],
    themes: {},
    themeList: [],
    settingsOpen: getPref('settingsOpen') === '1',
    timerOpen: getPref('timerOpen') === '1',
    showChords: getPref('showChords') === '1',
    outputAspect: 16 / 9,
    autoLive: true,
  });
  setLanguageStyles(store.get().display.langFonts);
  const setLive = (live) => store.set({ live: live ?? null });

  // ---- the shared search box ------------------------------------------------------------
  const searchBox = h('input', { type: 'search', class: 'input search-input', id: 'search', autocomplete: 'off', spellcheck: 'false' });
  const searchText = { songs: '', bible: '' };

  // ---- Songs tab --------------------------------------------------------------------------
  const songs = createSongsTab({
    store,
    searchBox,
    setLive,
    loadEditor: async () => {
      const mod = await import('../songs/song-editor.js');
      return mod.openSongEditor;
    },
  });
  const firstSearch = songs.search();
  songs.loadLanguages();

  // ---- Bible tab: one version list, shared by every picker of the console ----------------
  // The song list is filled before the other tabs are built: the program answers the first
  // search in a few milliseconds, but the page would hear it only after building them and
  // drawing its first frames (about a tenth of a second at start). search() never rejects.
  const [versions] = await Promise.all([
    invoke('bible_versions').catch((error) => {
      report(String(error), 'bible');
      return [];
    }),
    firstSearch,
  ]);
  // One list of installed Bibles for the whole console: the Bible tab, its pickers and the
  // Settings dialog's Bible manager all read it, and refreshVersions updates it in place.
  const bibleVersions = Array.isArray(versions) ? versions : [];
  const bible = createBibleTab({ store, searchBox, setLive, versions: bibleVersions });
  loadThemes(store).catch((error) => report(String(error), 'themes'));

  // ---- Media tab ------------------------------------------------------------------------------
  loadMedia(store).catch((error) => report(String(error), 'media'));
  initFileDrop();
  const mediaView = createMediaView({ store, slot: byId('view-media') });
  // ---- Events tab ------------------------------------------------------------------------------
  // The default versions for a new Bible item: the first installed Malayalam Bible, else the first.
  const defaultTranslations = () => {
    const first = bibleVersions.find((v) => v.lang === 'ml') ?? bibleVersions[0];
    return first ? [first.id] : [];
  };
  const events = createEventsView({
    store,
    setLive,
    versions: bibleVersions,
    defaultTranslations,
    root: byId('view-events'),
    async editSong(songId, onChanged) {
      const mod = await import('../songs/song-editor.js');
      const song = await invoke('get_song', { id: songId, maxLines: null, transpose: null });
      mod.openSongEditor({ song, defaultLang: '', onSaved: () => onChanged(), onDelete: null });
    },
  });

  // ---- screens ------------------------------------------------------------------------------
  const forScreen = (settings) => outputStateFor(store.get(), settings);
  // Video items report their state to the players' remote controls, by where they play.
  const screens = createScreens({
    store,
    outputStateFor: forScreen,
    onVideoState: (state) => reportVideo(state.label, state),
    onOutputGone: (label) => reportVideo(label, { gone: true }),
  });
  const presenting = () => screens.presenting();

  // ---- Live panes ---------------------------------------------------------------------------
  const panes = [];
  function addLivePane(slot, panelOptions = {}) {
    const number = panes.length;
    const displayPanel = createDisplayPanel(store, panelOptions);
    const pane = createLivePane({
      store,
      number,
      displayPanel,
      // A preview plays a video item itself only while no screen does.
      playsVideoItems: (_, monitor) => !store.get().outputOpen && monitor.visible(),
      onVideo: (n, state) => reportVideo(`preview-${n}`, state),
      onToggleSettings: () => {
        const open = !store.get().settingsOpen;
        setPref('settingsOpen', open ? '1' : '0');
        store.set({ settingsOpen: open });
      },
    });
    slot.append(pane.el);
    const timer = createServiceTimerSection(store);
    pane.el.querySelector('.display-settings').before(timer.el);
    pane.showSettings(store.get().settingsOpen);
    panes.push(pane);
  }
  const target = events.backgroundTarget;
  addLivePane(byId('events-live-slot'), {
    backgroundLabel: 'Item background',
    background: { describe: target.describe, disabled: () => target.describe().disabled, edit: target.open, subscribe: target.onChange },
    theme: { get: target.getTheme, set: target.setTheme, disabled: target.themeDisabled, label: 'Theme for this item', rowLabel: 'Item theme' },
    itemColor: { get: target.getText, set: target.setText, disabled: target.textDisabled },
    itemTransition: { get: target.getTransition, set: target.setTransition, disabled: target.transitionDisabled },
  });
  addLivePane(byId('songs-live-slot'));
  addLivePane(byId('bible-live-slot'));
  setVideoCommander((command) => {
    screens.sendVideo(command);
    for (const pane of panes) pane.monitor.control(command);
  });

  function drawPreviews() {
    const state = store.get();
    const payload = outputState(state);
    for (const pane of panes) pane.draw(payload, state);
  }
  function push() {
    if (presenting()) screens.pushAll();
  }

  // ---- store reactions (one subscriber) -------------------------------------------------------
  const autoLiveButton = byId('btn-autolive');
  const blackButton = byId('btn-black');
  const outputButton = byId('btn-output');
  const settingsButton = byId('btn-settings');
  let fontsKey = languageStylesKey();
  store.subscribe((state, keys) => {
    const has = (...names) => names.some((n) => keys.includes(n));
    // The screens first: what the congregation sees must not wait for the console's own
    // lists to mark the live row (which lays the console out).
    if (has('live', 'black', 'outputOpen', 'media', 'themeList', 'serviceTimer', 'display')) push();
    songs.changed(state, keys);
    events.changed(state, keys);
    bible.changed(state, keys);
    if (has('autoLive')) autoLiveButton.setAttribute('aria-pressed', state.autoLive ? 'true' : 'false');
    if (has('outputAspect')) for (const pane of panes) pane.monitor.setAspect(state.outputAspect);
    if (has('lang')) songs.search();
    if (has('tab')) showTab(state.tab);
    if (has('settingsOpen')) for (const pane of panes) pane.showSettings(state.settingsOpen);
    if (has('showChords')) {
      setPref('showChords', state.showChords ? '1' : '0');
      songs.redrawSlides();
    }
    if (has('display')) {
      setLanguageStyles(state.display?.langFonts);
      const key = languageStylesKey();
      if (key !== fontsKey) {
        fontsKey = key;
        window.dispatchEvent(new Event('language-fonts'));
        songs.redrawSlides();
        bible.view.redraw();
      }
    }
    if (has('black', 'outputOpen')) {
      blackButton.setAttribute('aria-pressed', state.black ? 'true' : 'false');
      outputButton.setAttribute('aria-pressed', state.outputOpen ? 'true' : 'false');
    }
    if (has('update')) {
      settingsButton.classList.toggle('has-update', !!state.update);
      settingsButton.title = state.update ? `Settings. Version ${state.update.version} is available.` : 'Settings (Cmd/Ctrl+,)';
    }
    if (has('live', 'black', 'outputOpen', 'media', 'themeList', 'serviceTimer', 'display', 'tab', 'themes')) drawPreviews();
  });
  // Reactions that need the old display settings to compare with.
  let display = store.get().display;
  store.subscribe((state, keys) => {
    if (!keys.includes('display')) return;
    const before = display;
    display = state.display;
    if (before?.translit !== display?.translit) {
      songs.redrawSlides();
      bible.view.redraw();
      events.refreshSlides();
    }
    if (before?.maxLines !== display?.maxLines) songs.reloadSong();
  });

  // ---- toolbar ---------------------------------------------------------------------------------
  const toggleBlack = () => store.set({ black: !store.get().black });
  const clear = () => setLive(null);
  listen(autoLiveButton, 'click', () => {
    const next = !store.get().autoLive;
    setPref('autoLive', next ? '1' : '0');
    store.set({ autoLive: next });
  });
  listen(blackButton, 'click', toggleBlack);
  listen(byId('btn-clear'), 'click', clear);
  listen(outputButton, 'click', () => screens.toggle());

  // ---- tabs ----------------------------------------------------------------------------------
  const tabButtons = TABS.map((id) => byId(`tab-${id}`));
  let shownTab = null;
  function showTab(tab) {
    if (shownTab === 'songs' || shownTab === 'bible') searchText[shownTab] = searchBox.value;
    shownTab = tab;
    for (const id of TABS) {
      const on = id === tab;
      const button = byId(`tab-${id}`);
      button.setAttribute('aria-selected', on ? 'true' : 'false');
      button.tabIndex = on ? 0 : -1;
      byId(`view-${id}`).hidden = !on;
    }
    if (SEARCH[tab]) {
      byId(`${tab}-search-slot`).append(searchBox);
      searchBox.placeholder = SEARCH[tab].placeholder;
      searchBox.setAttribute('aria-label', SEARCH[tab].label);
      searchBox.value = searchText[tab];
      searchBox.removeAttribute('aria-invalid');
    }
    if (tab === 'songs') songs.focus();
    else if (tab === 'bible') bible.activate();
    else if (tab === 'screens') screens.activate(byId('view-screens'));
    else if (tab === 'media') mediaView.activate();
    else if (tab === 'events') events.activate();
    else if (tab === 'themes') openThemes().catch((error) => report(String(error), 'themes'));
    else byId(`view-${tab}`).focus();
  }
  tabButtons.forEach((button, i) => {
    listen(button, 'click', () => store.set({ tab: TABS[i] }));
    listen(button, 'keydown', (e) => {
      const d = { ArrowRight: 1, ArrowLeft: -1 }[e.key];
      if (!d || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return;
      e.preventDefault();
      e.stopPropagation(); // arrows here move between tabs; they do not step slides
      const next = tabButtons[(i + d + TABS.length) % TABS.length];
      next.focus();
      next.click();
      next.focus();
    });
  });

  // ---- the search box ----------------------------------------------------------------------------
  listen(searchBox, 'input', () => {
    if (store.get().tab === 'songs') songs.search();
  });
  listen(searchBox, 'keydown', (e) => {
    if (store.get().tab === 'bible' && !(e.ctrlKey || e.metaKey || e.altKey)) bible.onSearchKey(e);
    if (store.get().tab !== 'songs' || e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === 'ArrowDown' || e.key === 'Enter') {
      e.preventDefault();
      if (songs.songList.selectedIndex < 0 && songs.songList.length) songs.songList.select(0);
      songs.songList.focus();
    }
  });

  // ---- shortcuts -------------------------------------------------------------------------------------
  const inTab = (...tabs) => tabs.includes(store.get().tab);
  on('search.focus', () => {
    if (!inTab('songs', 'bible')) return false;
    searchBox.focus();
    searchBox.select();
    return true;
  });
  const stepIn = (d) => (inTab('events') ? events.step(d) : inTab('songs') ? songs.step(d) : inTab('bible') ? bible.step(d) : false);
  on('slide.next', () => stepIn(1));
  on('slide.prev', () => stepIn(-1));
  on('item.up', () => (inTab('events') ? events.moveSelected(-1) : false));
  on('item.down', () => (inTab('events') ? events.moveSelected(1) : false));
  on('item.delete', () => (inTab('events') ? events.removeSelected() : false));
  on('timer.toggle', () => (inTab('events') ? events.toggleTimer() : false));
  TABS.forEach((tab) => on(`tab.${tab}`, () => store.set({ tab })));
  on('output.black', () => toggleBlack());
  on('output.clear', () => {
    if (isTextField(document.activeElement)) return false; // there the key deletes a line
    clear();
    return true;
  });
  on('output.dialog', () => {
    screens.toggle();
    return true;
  });
  on('event.add', () => (inTab('songs') ? songs.addToEvent() : inTab('bible') ? bible.addToEvent() : false));
  on('song.edit', () => (inTab('songs') ? songs.edit() : inTab('events') ? events.edit() : false));
  on('slide.jump', (e) => (inTab('songs') ? songs.jump(e.key) : inTab('events') ? events.jump(e.key) : false));
  on('escape', () => {
    if (inTab('bible')) return bible.escape();
    if (!inTab('songs')) {
      if (inTab('screens')) return false;
      const view = byId(`view-${store.get().tab}`);
      if (view.contains(document.activeElement)) return false;
      view.focus();
      return true;
    }
    if (searchBox.value !== '') {
      searchBox.value = '';
      songs.search();
      return true;
    }
    if (songs.songList.el.contains(document.activeElement)) return false;
    songs.focus();
    return true;
  });

  // ---- Themes tab: its code is fetched and built the first time the tab opens --------------------
  let themeView = null;
  async function openThemes() {
    themeView ??= import('../themes/themes-tab.js').then(({ createThemeView }) => createThemeView({ store, host: byId('view-themes') }));
    const view = await themeView;
    if (store.get().tab === 'themes') await view.activate();
  }

  // ---- Settings ------------------------------------------------------------------------------------
  // Loaded on first use.
  async function openSettings() {
    const { showSettings } = await import('../settings/settings-dialog.js');
    showSettings({ store, versions: bibleVersions });
  }
  settingsButton.disabled = false;
  listen(settingsButton, 'click', () => openSettings().catch((error) => report(String(error), 'settings')));
  on('settings.open', () => {
    openSettings().catch((error) => report(String(error), 'settings'));
    return true;
  });

  // ---- native menu ---------------------------------------------------------------------------------
  listenEvent('menu:new-song', () => {
    if (dialogOpen()) return;
    store.set({ tab: 'songs' });
    songs.newSong();
  });
  listenEvent('menu:import-songs', () => {
    if (dialogOpen()) return;
    store.set({ tab: 'songs' });
    songs.chooseAndImport().catch((error) => report(String(error), 'songs'));
  });
  listenEvent('menu:new-event', () => {
    if (dialogOpen()) return;
    store.set({ tab: 'events' });
    events.newEvent();
  });

  // ---- splitters ------------------------------------------------------------------------------------
  const root = document.documentElement;
  initSplitter(byId('split-list'), { container: root, variable: '--w-list', min: 220, max: 600, storageKey: 'w-list' });
  initSplitter(byId('split-slides'), { container: root, variable: '--w-slides', min: 240, max: 700, storageKey: 'w-slides' });
  // The Bible tab's first edge sits after books and chapters, which together take --w-list.
  const bookAndChapters = () => byId('pane-books').getBoundingClientRect().width + byId('split-b1').previousElementSibling.getBoundingClientRect().width;
  initSplitter(byId('split-b1'), { container: root, variable: '--w-list', min: 220, max: 600, storageKey: 'w-list', measure: bookAndChapters });
  initSplitter(byId('split-events-list'), { container: root, variable: '--w-list', min: 220, max: 600, storageKey: 'w-list' });
  initSplitter(byId('split-events-slides'), { container: root, variable: '--w-slides', min: 240, max: 700, storageKey: 'w-slides' });
  initSplitter(byId('split-b2'), { container: root, variable: '--w-slides', min: 240, max: 700, storageKey: 'w-slides' });

  // ---- last steps --------------------------------------------------------------------------------------
  showTab(store.get().tab);
  store.set({ autoLive: getPref('autoLive') !== '0' });
  autoLiveButton.setAttribute('aria-pressed', store.get().autoLive ? 'true' : 'false');
  blackButton.setAttribute('aria-pressed', 'false');
  drawPreviews();
  document.body.dataset.ready = 'true';
  // In the background: start-up never waits for the network.
  startUpdates(store).catch(() => {});
}

start().catch((error) => report(error?.stack ?? String(error), 'main'));
