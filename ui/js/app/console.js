// The operator console: builds the page, owns the store, and gives every tab what it needs
// from the others. Each tab's factory answers the same small object (every member optional):
//
//   searchSlot, searchLabels  where the shared search box goes while the tab is shown
//   liveSlot                  where the tab's Live pane goes
//   activate()                the tab came on screen
//   changed(state, keys)      the store changed (called by the console's one subscriber)
//   redraw()                  the language fonts or the transliteration changed
//   step(d) jump(key) edit() addToEvent() escape() moveItem(d) removeItem() toggleTimer()
//   onSearchKey(e) onSearchInput()
//                             keys and shortcuts while the tab is shown; true when handled
//
// so a shortcut is one lookup of the shown tab. The song editor, the Themes tab and the
// Settings dialog are loaded the first time they open, which keeps start-up short.
import { h, listen } from '../core/dom.js';
import { invoke, listen as listenEvent } from '../core/api.js';
import { initDesktopFeel, initTheme, onThemePref } from '../core/desktop.js';
import { initErrorLog, report } from '../core/error-log.js';
import { initShortcuts, on, shortcutTip } from '../core/shortcuts.js';
import { createStore } from '../core/store.js';
import { dialogOpen, isTextField } from '../core/focus.js';
import { getPref, setPref } from '../core/prefs.js';
import { initFileDrop } from '../core/file-drop.js';
import { setLanguageStyles, languageStylesKey } from '../stage/index.js';
import { initSplitter } from '../components/splitter.js';
import { liveSetter, outputState, outputStateFor } from '../live/live-state.js';
import { loadThemes } from '../live/themes.js';
import { logoOf } from '../live/background.js';
import { loadDisplay } from '../live/display-settings.js';
import { createDisplayPanel } from '../live/display-panel.js';
import { createLivePane } from '../live/live-pane.js';
import { createServiceTimerSection, loadServiceTimer } from '../live/service-timer.js';
import { createTeamFeed } from '../live/team-feed.js';
import { loadMedia } from '../media/media.js';
import { createMediaView } from '../media/media-tab.js';
import { reportVideo, setVideoCommander } from '../media/media-player.js';
import { createSongsTab } from '../songs/songs-tab.js';
import { createBibleTab } from '../bible/bible-tab.js';
import { createVersionSelect, openBibleDownloads } from '../bible/bible-library.js';
import { createEventsView } from '../events/events-tab.js';
import { openEventChooser } from '../events/event-dialogs.js';
import { createScreens } from '../screens/screens-tab.js';
import { startUpdates } from '../settings/updates.js';
import { openShortcutHelp } from './shortcut-help.js';

const TABS = ['events', 'songs', 'bible', 'media', 'themes', 'screens'];

const byId = (id) => document.getElementById(id);

async function start() {
  initTheme();
  // The desktop program draws its menu bar and dialogs itself; they follow the console's choice.
  onThemePref((appearance) => Promise.resolve(invoke('set_appearance', { appearance })).catch(() => {}));
  initDesktopFeel();
  initErrorLog();
  initShortcuts();

  const store = createStore({
    tab: 'events',
    lang: '',
    song: null,
    live: null,
    runSheet: null, // the Events tab's run sheet, for the team's Remote view
    black: false,
    logo: false,
    outputOpen: false,
    update: null,
    serviceTimer: loadServiceTimer(),
    display: loadDisplay(),
    media: {},
    mediaList: [],
    themes: {},
    themeList: [],
    bibleVersions: [],
    settingsOpen: getPref('settingsOpen') === '1',
    timerOpen: getPref('timerOpen') === '1',
    showChords: getPref('showChords') === '1',
    outputAspect: 16 / 9,
    autoLive: true,
  });
  setLanguageStyles(store.get().display.langFonts);
  const setLive = liveSetter(store);

  // ---- screens: made first, so what is live reaches them before any list reacts ----------
  // Video items report their state to the players' remote controls, by where they play.
  // The phones' Stage view follows the stage screen's settings, kept by the screen manager.
  let teamFeed = null;
  const screens = createScreens({
    store,
    outputStateFor,
    onVideoState: (state) => reportVideo(state.label, state),
    onOutputGone: (label) => reportVideo(label, { gone: true }),
    onScreensChanged: () => teamFeed?.refresh(),
  });

  // ---- tabs ---------------------------------------------------------------------------------
  const searchBox = h('input', { type: 'search', class: 'input search-input', id: 'search', autocomplete: 'off', spellcheck: 'false' });
  const openSongEditor = async () => (await import('../songs/song-editor.js')).openSongEditor;
  const tabs = {};
  tabs.songs = createSongsTab({ root: byId('view-songs'), store, searchBox, setLive, loadEditor: openSongEditor, chooseEvent: openEventChooser });
  const firstSearch = tabs.songs.search();
  tabs.songs.loadLanguages();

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
  store.set({ bibleVersions: Array.isArray(versions) ? versions : [] });
  tabs.bible = createBibleTab({ root: byId('view-bible'), store, searchBox, setLive, chooseEvent: openEventChooser });
  loadThemes(store).catch((error) => report(String(error), 'themes'));

  loadMedia(store).catch((error) => report(String(error), 'media'));
  initFileDrop();
  tabs.media = createMediaView({ store, slot: byId('view-media') });

  // The default versions for a new Bible item: the first installed Malayalam Bible, else the first.
  const defaultTranslations = () => {
    const installed = store.get().bibleVersions;
    const first = installed.find((v) => v.lang === 'ml') ?? installed[0];
    return first ? [first.id] : [];
  };
  tabs.events = createEventsView({
    store,
    setLive,
    bibles: { createVersionSelect, openDownloads: () => openBibleDownloads(store) },
    defaultTranslations,
    root: byId('view-events'),
    async editSong(songId, onChanged) {
      const open = await openSongEditor();
      const song = await invoke('get_song', { id: songId, maxLines: null, transpose: null });
      open({ song, defaultLang: '', onSaved: () => onChanged(), onDelete: null });
    },
  });

  // The Themes tab's code is fetched and built the first time the tab opens.
  let themeView = null;
  tabs.themes = {
    async activate() {
      themeView ??= import('../themes/themes-tab.js').then(({ createThemeView }) => createThemeView({ store, host: byId('view-themes') }));
      const view = await themeView;
      if (store.get().tab === 'themes') await view.activate();
    },
  };
  tabs.screens = { activate: () => screens.activate(byId('view-screens')), escape: () => false };

  // ---- live panes ----------------------------------------------------------------------------
  // A click on a pane's live line shows the live item in the tab it came from.
  const TAB_OF_LIVE = { song: 'songs', verse: 'bible', event: 'events' };
  function showLive(live) {
    const id = TAB_OF_LIVE[live?.kind];
    if (!id) return;
    store.set({ tab: id });
    Promise.resolve(tabs[id].showLive?.(live)).catch((error) => report(String(error), id));
  }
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
      onShowLive: showLive,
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
  const target = tabs.events.backgroundTarget;
  addLivePane(tabs.events.liveSlot, {
    backgroundLabel: 'Item background',
    background: { describe: target.describe, disabled: () => target.describe().disabled, edit: target.open, subscribe: target.onChange },
    theme: { get: target.getTheme, set: target.setTheme, disabled: target.themeDisabled, label: 'Theme for this item', rowLabel: 'Item theme' },
    itemColor: { get: target.getText, set: target.setText, disabled: target.textDisabled },
    itemTransition: { get: target.getTransition, set: target.setTransition, disabled: target.transitionDisabled },
  });
  addLivePane(tabs.songs.liveSlot);
  addLivePane(tabs.bible.liveSlot);
  setVideoCommander((command) => {
    screens.sendVideo(command);
    for (const pane of panes) pane.monitor.control(command);
  });

  function drawPreviews() {
    const state = store.get();
    const payload = outputState(state);
    for (const pane of panes) pane.draw(payload, state);
  }
  const redrawTabs = () => {
    for (const tab of Object.values(tabs)) tab.redraw?.();
  };

  // ---- store reactions (one subscriber) -------------------------------------------------------
  const autoLiveButton = byId('btn-autolive');
  const blackButton = byId('btn-black');
  const logoButton = byId('btn-logo');
  const outputButton = byId('btn-output');
  const settingsButton = byId('btn-settings');
  // The page's own tooltips name keys as this platform writes them (⌘ on a Mac).
  for (const [id, text, action] of [
    ['tab-events', 'Events', 'tab.events'],
    ['tab-songs', 'Songs', 'tab.songs'],
    ['tab-bible', 'Bible', 'tab.bible'],
    ['tab-media', 'Media', 'tab.media'],
    ['tab-themes', 'Themes', 'tab.themes'],
    ['tab-screens', 'Screens', 'tab.screens'],
    ['btn-black', 'Black screen', 'output.black'],
    ['btn-logo', 'Show the logo on the audience screens', 'output.logo'],
    ['btn-clear', 'Clear the text from the screens', 'output.clear'],
    ['btn-output', 'Start or stop presenting', 'output.dialog'],
    ['btn-settings', 'Settings', 'settings.open'],
  ]) {
    byId(id).title = shortcutTip(text, action);
  }
  let fontsKey = languageStylesKey();
  store.subscribe((state, keys) => {
    const has = (...names) => names.some((n) => keys.includes(n));
    for (const tab of Object.values(tabs)) tab.changed?.(state, keys);
    if (has('autoLive')) autoLiveButton.setAttribute('aria-pressed', state.autoLive ? 'true' : 'false');
    if (has('outputAspect')) for (const pane of panes) pane.monitor.setAspect(state.outputAspect);
    if (has('tab')) showTab(state.tab);
    if (has('settingsOpen')) for (const pane of panes) pane.showSettings(state.settingsOpen);
    if (has('showChords')) setPref('showChords', state.showChords ? '1' : '0');
    if (has('display')) {
      setLanguageStyles(state.display?.langFonts);
      const key = languageStylesKey();
      if (key !== fontsKey) {
        fontsKey = key;
        window.dispatchEvent(new Event('language-fonts'));
        tabs.songs.redraw();
        tabs.bible.redraw();
      }
    }
    if (has('logo', 'display', 'media')) paintLogoButton(state);
    if (has('black', 'outputOpen')) {
      blackButton.setAttribute('aria-pressed', state.black ? 'true' : 'false');
      outputButton.setAttribute('aria-pressed', state.outputOpen ? 'true' : 'false');
    }
    if (has('update')) {
      settingsButton.classList.toggle('has-update', !!state.update);
      settingsButton.title = state.update ? `Settings. Version ${state.update.version} is available.` : shortcutTip('Settings', 'settings.open');
    }
    if (has('live', 'black', 'logo', 'outputOpen', 'media', 'themeList', 'serviceTimer', 'display', 'tab', 'themes')) drawPreviews();
  });
  // Reactions that need the old display settings to compare with.
  let display = store.get().display;
  store.subscribe((state, keys) => {
    if (!keys.includes('display')) return;
    const before = display;
    display = state.display;
    if (before?.translit !== display?.translit) redrawTabs();
    if (before?.maxLines !== display?.maxLines) tabs.songs.reloadSong();
  });

  // ---- toolbar ---------------------------------------------------------------------------------
  const toggleBlack = () => store.set({ black: !store.get().black });
  // Logo is toggled like Black; with no picture chosen it opens the place to choose one.
  const logoChosen = (state) => logoOf(state.display, state.media) !== null;
  // Without a picture the console's own Logo opens Settings to choose one; a phone's Logo
  // never opens a dialog on the operator's screen.
  function toggleLogo({ offerSettings = true } = {}) {
    const state = store.get();
    if (state.logo) store.set({ logo: false });
    else if (logoChosen(state)) store.set({ logo: true });
    else if (offerSettings) openSettings('output').catch((error) => report(String(error), 'settings'));
  }
  function paintLogoButton(state) {
    const chosen = logoChosen(state);
    if (state.logo && !chosen) store.set({ logo: false }); // its picture left the library
    logoButton.setAttribute('aria-pressed', state.logo && chosen ? 'true' : 'false');
    logoButton.title = chosen
      ? shortcutTip('Show the logo on the audience screens', 'output.logo')
      : 'No logo chosen yet: click to choose a picture in Settings \u203a Output';
  }
  const clear = () => setLive(null);
  listen(autoLiveButton, 'click', () => {
    const next = !store.get().autoLive;
    setPref('autoLive', next ? '1' : '0');
    store.set({ autoLive: next });
  });
  listen(blackButton, 'click', toggleBlack);
  listen(logoButton, 'click', () => toggleLogo());
  listen(byId('btn-clear'), 'click', clear);
  listen(outputButton, 'click', () => screens.toggle());

  // ---- tab switching -------------------------------------------------------------------------
  const tabButtons = TABS.map((id) => byId(`tab-${id}`));
  const searchText = {};
  let shownTab = null;
  function showTab(id) {
    if (tabs[shownTab]?.searchSlot) searchText[shownTab] = searchBox.value;
    shownTab = id;
    for (const other of TABS) {
      const on = other === id;
      const button = byId(`tab-${other}`);
      button.setAttribute('aria-selected', on ? 'true' : 'false');
      button.tabIndex = on ? 0 : -1;
      byId(`view-${other}`).hidden = !on;
    }
    const tab = tabs[id];
    if (tab.searchSlot) {
      tab.searchSlot.append(searchBox);
      searchBox.placeholder = tab.searchLabels.placeholder;
      searchBox.setAttribute('aria-label', tab.searchLabels.label);
      searchBox.value = searchText[id] ?? '';
      searchBox.removeAttribute('aria-invalid');
    }
    Promise.resolve(tab.activate()).catch((error) => report(String(error), id));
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

  // ---- the search box and the shortcuts go to the tab shown ------------------------------------
  const shown = () => tabs[store.get().tab];
  listen(searchBox, 'input', () => shown().onSearchInput?.());
  listen(searchBox, 'keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey || e.altKey)) shown().onSearchKey?.(e);
  });
  on('search.focus', () => {
    if (!shown().searchSlot) return false;
    searchBox.focus();
    searchBox.select();
    return true;
  });
  // A tab without its own Escape takes the focus back to its view, unless it is already there.
  function focusView() {
    const view = byId(`view-${store.get().tab}`);
    if (view.contains(document.activeElement)) return false;
    view.focus();
    return true;
  }
  on('slide.next', () => shown().step?.(1) ?? false);
  on('slide.prev', () => shown().step?.(-1) ?? false);
  on('slide.jump', (e) => shown().jump?.(e.key) ?? false);
  on('item.up', () => shown().moveItem?.(-1) ?? false);
  on('item.down', () => shown().moveItem?.(1) ?? false);
  on('item.delete', () => shown().removeItem?.() ?? false);
  on('timer.toggle', () => shown().toggleTimer?.() ?? false);
  on('event.add', () => shown().addToEvent?.() ?? false);
  on('song.edit', () => shown().edit?.() ?? false);
  on('escape', () => (shown().escape ? shown().escape() : focusView()));
  TABS.forEach((id) => on(`tab.${id}`, () => store.set({ tab: id })));
  on('output.black', () => toggleBlack());
  on('output.logo', () => {
    toggleLogo();
    return true;
  });
  on('output.clear', () => {
    if (isTextField(document.activeElement)) return false; // there the key deletes a line
    clear();
    return true;
  });
  on('output.dialog', () => {
    screens.toggle();
    return true;
  });

  // The band's phones and tablets follow the live state; one with the remote control PIN
  // steps the service as the console's own keys do, and takes an item or a slide of the run
  // sheet live as a click here does. Whoever holds the phone cannot see which tab the
  // console shows: while a run-sheet slide is live, Next and Previous step the run sheet.
  teamFeed = createTeamFeed({ store, stageScreen: () => screens.stageScreen() });
  const stepped = () => (store.get().live?.kind === 'event' ? tabs.events : shown());
  const remote = {
    next: () => stepped().step?.(1),
    previous: () => stepped().step?.(-1),
    black: () => toggleBlack(),
    clear: () => clear(),
    logo: () => toggleLogo({ offerSettings: false }),
    item: ({ item }) => tabs.events.goLiveItem(item),
    slide: ({ item, slide }) => tabs.events.goLiveSlide(item, slide),
  };
  listenEvent('team:control', (payload) => {
    Promise.resolve(remote[payload?.action]?.(payload)).catch((error) => report(String(error), 'team'));
  });

  on('help.shortcuts', () => {
    openShortcutHelp();
    return true;
  });

  // ---- Settings: loaded on first use -------------------------------------------------------------
  async function openSettings(page) {
    const { showSettings } = await import('../settings/settings-dialog.js');
    showSettings({ store, openBibleDownloads: () => openBibleDownloads(store), page });
  }
  settingsButton.disabled = false;
  listen(settingsButton, 'click', () => openSettings('general').catch((error) => report(String(error), 'settings')));
  on('settings.open', () => {
    openSettings('general').catch((error) => report(String(error), 'settings'));
    return true;
  });

  // ---- native menu ---------------------------------------------------------------------------------
  listenEvent('menu:new-song', () => {
    if (dialogOpen()) return;
    store.set({ tab: 'songs' });
    tabs.songs.newSong();
  });
  listenEvent('menu:import-songs', () => {
    if (dialogOpen()) return;
    store.set({ tab: 'songs' });
    tabs.songs.chooseAndImport().catch((error) => report(String(error), 'songs'));
  });
  listenEvent('menu:new-event', () => {
    if (dialogOpen()) return;
    store.set({ tab: 'events' });
    tabs.events.newEvent();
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
  paintLogoButton(store.get());
  drawPreviews();
  document.body.dataset.ready = 'true';
  // In the background: start-up never waits for the network.
  startUpdates(store).catch(() => {});
}

start().catch((error) => report(error?.stack ?? String(error), 'main'));
