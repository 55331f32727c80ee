// The Events tab: the events and templates, the selected event's run sheet, the slides of the
// selected item, and presenting the service top to bottom with the arrow keys. The slides of
// the item after the one shown are resolved ahead, so a step across an item boundary never
// waits for the backend. Audio and video slides carry a player; audio plays through the
// console's one audio element, so it keeps playing while the operator moves around.
import { createDisposables, h, listen } from '../core/dom.js';
import { invoke } from '../core/api.js';
import { createListbox } from '../components/listbox.js';
import { initSplitter } from '../components/splitter.js';
import { createTransposeControl } from '../live/transpose-control.js';
import { createVersionSelect } from '../bible/bible-library.js';
import { slidesHaveChords } from '../live/slide-view.js';
import { songOptions } from '../live/transpose.js';
import { resolveTheme } from '../live/themes.js';
import { backgroundPicker } from '../live/display-settings.js';
import {
  backgroundWithText,
  eventLive,
  findStep,
  freshItemTimer,
  itemWidget,
  jumpIndex,
  liveItemId,
  resolveSlides,
} from './event-live.js';
import { timerButtonLabel, toggleTimer as toggleState } from '../live/service-timer.js';
import { describeBackground, renderEventRow, renderEventSlide, renderItemRow } from './run-sheet-rows.js';
import { createRunSheetEditing } from './run-sheet-editing.js';
import { audioPlayingId, createAudioPlayer, createVideoPlayer, stopAudio, toggleAudio } from '../media/media-player.js';

const sameJson = (a, b) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);

/**
 * createEventsView({ store, setLive, versions, defaultTranslations, editSong, root }): builds
 * the tab into `root` (the view's section).
 */
export function createEventsView({ store, setLive, versions, defaultTranslations, editSong, root }) {
  const bag = createDisposables();

  // ---- state ------------------------------------------------------------------------------
  const view = {
    events: [],
    event: null,
    items: [],
    shown: -1,
    slides: [],
    showingTemplates: false,
  };
  const cache = new Map(); // item id → promise of its slides (until the next run-sheet load)
  const resolved = new Map(); // item id → its slides once they arrived
  const songMeta = new Map(); // item id → { id, key, original_key } of its song
  const timers = new Map(); // item id → run-time state of a timer item
  let loadToken = 0;
  let showToken = 0;
  let onBackgroundChange = [];

  // ---- the frame ----------------------------------------------------------------------------
  const eventsTab = h('button', { type: 'button', class: 'btn small seg', 'aria-pressed': 'true' }, 'Events');
  const templatesTab = h('button', { type: 'button', class: 'btn small seg', 'aria-pressed': 'false' }, 'Templates');
  const eventCount = h('span', { class: 'dim', 'aria-live': 'polite' });
  const newButton = h('button', { type: 'button', class: 'btn small', title: 'Plan a new service (Ctrl+Shift+N)' }, 'New');
  const emptyEvents = h('p', { class: 'empty-note', hidden: true });
  const eventList = bag.add(
    createListbox({
      label: 'Events',
      renderRow: renderEventRow,
      getLabel: (e) => e.name,
      onSelect: (e) => openEvent(e),
      onActivate: () => itemList.focus(),
    }),
  );
  eventList.el.classList.add('event-list');

  const sheetTitle = h('h2', { class: 'pane-title', id: 'run-sheet-title' }, 'Run sheet');
  const useTemplateButton = h('button', { type: 'button', class: 'btn small', hidden: true }, 'Use template');
  const addButton = h('button', { type: 'button', class: 'btn small', 'aria-haspopup': 'menu', disabled: true }, 'Add');
  const editButton = h('button', { type: 'button', class: 'btn small', title: 'Edit the selected item (Ctrl+E)', disabled: true }, 'Edit');
  const upButton = h('button', { type: 'button', class: 'btn small', title: 'Move up (Alt+Up)', 'aria-label': 'Move up', disabled: true }, '\u2191');
  const downButton = h('button', { type: 'button', class: 'btn small', title: 'Move down (Alt+Down)', 'aria-label': 'Move down', disabled: true }, '\u2193');
  const removeButton = h('button', { type: 'button', class: 'btn small', title: 'Remove from the run sheet (Delete)', disabled: true }, 'Remove');
  const editEventButton = h('button', { type: 'button', class: 'btn small', disabled: true }, 'Edit event');
  const printButton = h('button', { type: 'button', class: 'btn small', title: 'Print or save the run sheet', disabled: true }, 'Print');
  const emptySheet = h('p', { class: 'empty-note', hidden: true }, 'This run sheet is empty. Use Add to put songs, Bible passages, text slides, images, videos or audio in it.');
  const itemList = bag.add(
    createListbox({
      label: 'Run sheet',
      pageKeys: false,
      // No type-ahead here: letters and digits are the stanza keys while presenting.
      renderRow: (row, item) => renderItemRow(row, item, store.get()),
      onSelect: (_, i) => showItem(i),
      onActivate: () => slideList.focus(),
    }),
  );
  itemList.el.classList.add('run-sheet');

  const slidesTitle = h('h2', { class: 'pane-title', id: 'event-slides-title' }, 'Slides');
  const versionSelect = bag.add(createVersionSelect({ versions, live: true, onChange: (ids) => changeVersions(ids) }));
  const versionSlot = h('div', { class: 'versions-slot', hidden: true }, versionSelect.el);
  const timerButton = h('button', { type: 'button', class: 'btn small', title: 'Start or pause the timer (Ctrl+Shift+T)', hidden: true }, 'Start');
  const timerReset = h('button', { type: 'button', class: 'btn small', hidden: true }, 'Reset');
  const chordsButton = h('button', { type: 'button', class: 'btn small', 'aria-pressed': 'false', hidden: true }, 'Chords');
  const keyControl = bag.add(
    createTransposeControl({
      onChange: () => {
        cache.clear();
        resolved.clear();
        showItem(view.shown);
      },
    }),
  );
  const slideList = bag.add(
    createListbox({
      label: 'Slides',
      pageKeys: false,
      renderRow: (row, slide, i) => {
        const s = store.get();
        renderEventSlide(row, slide, i, s.display, s.showChords, playerFor(slide, i));
      },
      onPick: (slide, i) => {
        if (store.get().autoLive && !slide.audio) goLive(i);
      },
      onActivate: (_, i) => goLive(i),
    }),
  );
  slideList.el.classList.add('slide-list');

  const listHead = h('div', { class: 'pane-head' }, h('div', { class: 'seg-group', role: 'group', 'aria-label': 'Show' }, eventsTab, templatesTab), eventCount, h('span', { class: 'grow' }), newButton);
  const eventsBox = h('div', { class: 'events-box' }, listHead, emptyEvents, eventList.el);
  const split = h('div', { class: 'splitter splitter-y', 'aria-label': 'Resize the events list' });
  const sheetHead = h('div', { class: 'pane-head' }, sheetTitle, useTemplateButton, addButton, editButton, upButton, downButton, removeButton, editEventButton, printButton);
  const sheetBox = h('div', { class: 'sheet-box' }, sheetHead, emptySheet, itemList.el);
  const leftPane = h('div', { class: 'pane pane-list events-pane', id: 'events-pane' }, eventsBox, split, sheetBox);
  const slidesHead = h('div', { class: 'pane-head' }, slidesTitle, versionSlot, timerButton, timerReset, chordsButton, keyControl.el);
  const slidesPane = h('div', { class: 'pane pane-slides', id: 'event-slides-pane' }, slidesHead, slideList.el);
  const frame = [leftPane, h('div', { class: 'splitter', id: 'split-events-list', 'aria-label': 'Resize the run sheet' }), slidesPane, h('div', { class: 'splitter', id: 'split-events-slides', 'aria-label': 'Resize the slide list' })];
  root.prepend(...frame);
  bag.add(() => frame.forEach((node) => node.remove()));
  bag.add(
    initSplitter(split, {
      container: leftPane,
      variable: '--h-events',
      axis: 'y',
      min: 70,
      max: () => Math.max(120, leftPane.getBoundingClientRect().height - 200),
      storageKey: 'h-events',
      measure: () => eventsBox.getBoundingClientRect().height,
    }),
  );

  // ---- loading ------------------------------------------------------------------------------
  /** Reloads the list; `selectItem` goes on to loadItems for the event it opens. */
  async function loadEvents(selectId = null, selectItem = undefined) {
    let list = [];
    try {
      const answer = await invoke('list_events', { templates: view.showingTemplates });
      list = Array.isArray(answer) ? answer : [];
    } catch {
      // The list stays empty; the error went to the log through the bridge.
    }
    view.events = list;
    eventList.setItems(list);
    eventCount.textContent = list.length ? String(list.length) : '';
    emptyEvents.hidden = list.length > 0;
    emptyEvents.textContent = view.showingTemplates
      ? 'No templates yet. Open an event, choose Edit event and then Save as template.'
      : 'No events yet. Create one to plan your service.';
    newButton.hidden = view.showingTemplates;
    useTemplateButton.hidden = !view.showingTemplates;
    let at = selectId == null ? -1 : list.findIndex((e) => e.id === selectId);
    if (at < 0 && list.length) at = 0;
    if (at >= 0) eventList.select(at, { notify: false });
    await openEvent(at >= 0 ? list[at] : null, selectItem);
  }

  async function openEvent(event, selectItem = undefined) {
    const changed = view.event?.id !== event?.id;
    view.event = event ?? null;
    editEventButton.disabled = !event;
    addButton.disabled = !event;
    useTemplateButton.disabled = !event;
    const keep = changed ? undefined : view.items[view.shown]?.id;
    await loadItems(selectItem !== undefined ? selectItem : keep);
  }

  /**
   * Reloads the run sheet and selects: the first item (`select` undefined), the item with
   * that id (a number; nothing when it is gone), or the item at `{ index }` (else the last).
   */
  async function loadItems(select) {
    const token = ++loadToken;
    cache.clear();
    resolved.clear();
    let list = [];
    if (view.event) {
      try {
        const answer = await invoke('list_event_items', { eventId: view.event.id });
        list = Array.isArray(answer) ? answer : [];
      } catch {
        list = [];
      }
    }
    if (token !== loadToken) return;
    view.items = list;
    sheetTitle.textContent = view.event ? view.event.name : 'Run sheet';
    emptySheet.hidden = !view.event || list.length > 0;
    printButton.disabled = list.length === 0;
    itemList.setItems(list);
    let at;
    if (select === undefined) at = list.length ? 0 : -1;
    else if (typeof select === 'object' && select !== null) at = Math.min(select.index, list.length - 1);
    else at = list.findIndex((it) => it.id === select);
    keepLiveInStep();
    if (at >= 0) {
      itemList.select(at, { notify: false });
      await showItem(at);
    } else {
      showNothing();
    }
    markLive();
  }

  function showNothing() {
    view.shown = -1;
    view.slides = [];
    showToken += 1;
    slidesTitle.textContent = 'Slides';
    slidesTitle.removeAttribute('lang');
    fillSlides([]);
    versionSlot.hidden = true;
    chordsButton.hidden = true;
    keyControl.show(null);
    paintButtons();
    paintTimerButtons();
    fireBackgroundChange();
  }

  // ---- the slides of an item ------------------------------------------------------------------
  function slidesFor(i) {
    const item = view.items[i];
    if (!item) return Promise.resolve([]);
    if (!cache.has(item.id)) {
      const promise = resolveSlides(item, {
        call: invoke,
        media: store.get().media,
        songOptions: (id) => songOptions(store, id),
        versions,
      })
        .catch(() => [])
        .then((slides) => {
          if (cache.get(item.id) === promise) resolved.set(item.id, slides);
          if (slides.meta) songMeta.set(item.id, slides.meta);
          return slides;
        });
      cache.set(item.id, promise);
    }
    return cache.get(item.id);
  }

  /** Resolves the following item now, so a step across the boundary finds its slides ready. */
  function prefetchAfter(i) {
    if (i + 1 < view.items.length) slidesFor(i + 1);
  }

  async function showItem(i) {
    const item = view.items[i];
    if (!item) {
      showNothing();
      return;
    }
    const token = ++showToken;
    const slides = await slidesFor(i);
    if (token !== showToken || view.items[i] !== item) return;
    view.shown = i;
    view.slides = slides;
    if (itemList.selectedIndex !== i) itemList.select(i, { notify: false });
    slidesTitle.textContent = item.title ?? '';
    if (item.lang) slidesTitle.setAttribute('lang', item.lang);
    else slidesTitle.removeAttribute('lang');
    fillSlides(slides);
    liveSlide = -1; // the new rows carry no marks yet
    if (slides.length) slideList.select(0, { notify: false });
    versionSlot.hidden = item.kind !== 'bible';
    if (item.kind === 'bible') versionSelect.setValue(item.translations ?? []);
    const chords = slidesHaveChords(slides);
    chordsButton.hidden = !chords;
    const meta = item.kind === 'song' ? songMeta.get(item.id) : null;
    keyControl.show(meta ? { id: meta.id, key: meta.key, original_key: meta.original_key } : null, chords);
    paintButtons();
    paintTimerButtons();
    markLive();
    fireBackgroundChange();
    prefetchAfter(i);
  }

  function paintButtons() {
    const i = view.shown;
    const item = view.items[i];
    editButton.disabled = !item || item.missing;
    upButton.disabled = !item || i === 0;
    downButton.disabled = !item || i === view.items.length - 1;
    removeButton.disabled = !item;
  }

  // ---- going live ------------------------------------------------------------------------------
  function goLive(index) {
    const i = view.shown;
    const item = view.items[i];
    const slide = view.slides[index];
    if (!item || !slide) return;
    slideList.select(index, { notify: false });
    if (slide.audio) {
      toggleAudio(slide.audio, !!item.repeat);
      return;
    }
    const nextItem = view.items[i + 1];
    const nextSlides = nextItem ? resolved.get(nextItem.id) ?? null : null;
    const live = eventLive({ event: view.event, item, slides: view.slides, index, nextSlides, timer: timers.get(item.id) });
    setLive(live);
    // The following item's first slide fills `next` once it arrives, if this slide is still up.
    if (index === view.slides.length - 1 && nextItem && !nextSlides) {
      slidesFor(i + 1).then((arrived) => {
        const now = store.get().live;
        if (now?.key !== live.key || liveItemId(now) !== item.id) return;
        const filled = eventLive({ event: view.event, item, slides: view.slides, index, nextSlides: arrived, timer: timers.get(item.id) });
        if (filled.next) setLive({ ...now, next: filled.next });
      });
    }
  }

  /** Stops the console's audio when it is playing this file (its item left the run sheet). */
  function stopAudioFor(mediaId) {
    if (audioPlayingId() === mediaId) stopAudio();
  }

  // ---- players of audio and video slides ---------------------------------------------------------
  // The players of the rows now in the slide list. Every draw of the list makes new rows, so
  // the players of the old ones are disposed first.
  let slidePlayers = createDisposables();
  bag.add(() => slidePlayers.dispose());

  function fillSlides(list, options) {
    slidePlayers.dispose();
    slidePlayers = createDisposables();
    slideList.setItems(list, options);
  }

  // Only keys with Ctrl, Alt or Meta (the console's shortcuts) and Escape leave a player: the
  // others are the player's own (Space and Enter press its buttons, arrows move its sliders).
  const keyLeavesPlayer = (e) => e.ctrlKey || e.altKey || e.metaKey || e.key === 'Escape';

  /** The player under an audio or video slide (an element), else null. */
  function playerFor(slide, index) {
    const item = slide.item;
    if (!item) return null;
    const onRepeat = (on) => saveRepeat(item, on);
    let player;
    if (slide.audio) {
      player = createAudioPlayer(slide.audio, { repeat: !!item.repeat, onRepeat });
    } else if (item.kind === 'video' && slide.media) {
      player = createVideoPlayer(slide.media, {
        // Play on a video nobody shows yet takes the item live; a row left behind does nothing.
        start: () => {
          if (view.items[view.shown]?.id === item.id) goLive(index);
        },
        autoplay: item.autoplay !== false,
        repeat: !!item.repeat,
        onRepeat,
      });
    } else {
      return null;
    }
    slidePlayers.add(player);
    const box = h('div', { class: 'slide-player' }, player.el);
    // A press on the player is not a pick of its row: with Auto live on, a click on Repeat
    // would otherwise take the video live, and a quick second click on Play would count as
    // a double click that toggles the audio once more.
    slidePlayers.add(listen(box, 'click', (e) => e.stopPropagation()));
    slidePlayers.add(listen(box, 'dblclick', (e) => e.stopPropagation()));
    slidePlayers.add(
      listen(box, 'keydown', (e) => {
        if (!keyLeavesPlayer(e)) e.stopPropagation();
      }),
    );
    return box;
  }

  /**
   * Repeat pressed on a player: saved at once with the item's other fields as they are. What
   * goes live next follows the button even before the answer; a refused save reloads the
   * run sheet, so the rows show what is stored.
   */
  async function saveRepeat(item, repeat) {
    item.repeat = repeat;
    try {
      await invoke('update_event_item', {
        id: item.id,
        item: { kind: item.kind, media_id: item.media_id, title: item.custom_title ?? null, autoplay: item.autoplay, repeat },
      });
    } catch {
      await loadItems(view.items[view.shown]?.id);
    }
  }

  // Steps run one after another: a second press waits for the first to land, so fast presses
  // never start from the same slide twice.
  let stepping = Promise.resolve();
  function step(delta) {
    if (view.items.length === 0) return false;
    stepping = stepping.then(() => stepOnce(delta)).catch(() => {});
    return true;
  }

  async function stepOnce(delta) {
    // A row just clicked may still be loading its slides: the step belongs to the row the
    // operator sees selected, not to the item shown before it.
    const selectedRow = itemList.selectedIndex;
    if (selectedRow >= 0 && selectedRow !== view.shown) {
      await showItem(selectedRow);
      if (view.shown !== selectedRow) return;
    }
    const target = await findStep(
      { items: view.items, live: store.get().live, shown: view.shown, selected: slideList.selectedIndex, load: slidesFor },
      delta,
    );
    if (!target) return;
    if (target.item !== view.shown) {
      itemList.select(target.item, { notify: false });
      await showItem(target.item);
      if (view.shown !== target.item) return;
    }
    goLive(target.slide);
  }

  function jump(key) {
    if (view.shown < 0) return false;
    const live = store.get().live;
    const item = view.items[view.shown];
    const current = liveItemId(live) === item.id ? live.index : slideList.selectedIndex;
    const at = jumpIndex(view.slides, key, current);
    if (at == null) return false;
    goLive(at);
    return true;
  }

  let liveRow = -1;
  let liveSlide = -1;
  function markLive() {
    const id = liveItemId(store.get().live);
    const row = id == null ? -1 : view.items.findIndex((it) => it.id === id);
    if (row !== liveRow) {
      if (liveRow >= 0) itemList.markRow(liveRow, 'is-live', false);
      if (row >= 0) itemList.markRow(row, 'is-live', true);
      liveRow = row;
    }
    const slide = row >= 0 && row === view.shown ? store.get().live.index : -1;
    if (slide !== liveSlide) {
      if (liveSlide >= 0) slideList.markRow(liveSlide, 'is-live', false);
      if (slide >= 0) slideList.markRow(slide, 'is-live', true);
      liveSlide = slide;
    }
  }

  // After a reload, what is live takes the item's new background, transition and theme.
  function keepLiveInStep() {
    liveRow = -1;
    liveSlide = -1;
    const live = store.get().live;
    const id = liveItemId(live);
    const item = id == null ? null : view.items.find((it) => it.id === id);
    if (!item) return;
    const fresh = eventLive({ event: view.event, item, slides: [live], index: 0 });
    const patch = {};
    if (!sameJson(fresh.bg, live.bg)) patch.bg = fresh.bg;
    if (fresh.transition !== live.transition) patch.transition = fresh.transition;
    if (fresh.theme !== live.theme) patch.theme = fresh.theme;
    if (Object.keys(patch).length) setLive({ ...live, ...patch });
  }

  // ---- timer items ------------------------------------------------------------------------------
  function shownTimer() {
    const item = view.items[view.shown];
    return item?.kind === 'timer' && item.timer_mode !== 'until' ? item : null;
  }

  function paintTimerButtons() {
    const item = shownTimer();
    timerButton.hidden = !item;
    timerReset.hidden = !item;
    if (item) timerButton.textContent = timerButtonLabel(timers.get(item.id) ?? freshItemTimer(item));
  }

  function changeTimer(item, next) {
    if (next) timers.set(item.id, next);
    else timers.delete(item.id);
    const live = store.get().live;
    if (liveItemId(live) === item.id) setLive({ ...live, widget: itemWidget(item, next) });
    paintTimerButtons();
  }

  function toggleTimer() {
    const item = shownTimer();
    if (!item) return false;
    changeTimer(item, toggleState(timers.get(item.id) ?? freshItemTimer(item)));
    return true;
  }

  // ---- changing a Bible item's versions --------------------------------------------------------
  async function changeVersions(ids) {
    const item = view.items[view.shown];
    if (!item || item.kind !== 'bible' || ids.length === 0 || sameJson(ids, item.translations)) return;
    const live = store.get().live;
    const wasLive = liveItemId(live) === item.id ? live.index : -1;
    await invoke('update_event_item', {
      id: item.id,
      item: { kind: 'bible', title: item.custom_title, translations: ids, book: item.book, chapter: item.chapter, verse_start: item.verse_start, verse_end: item.verse_end },
    });
    await loadItems(item.id);
    if (wasLive >= 0 && view.slides.length) goLive(Math.min(wasLive, view.slides.length - 1));
  }

  // ---- the selected item as the display panel's target ----------------------------------------
  function fireBackgroundChange() {
    for (const fn of onBackgroundChange) fn();
  }
  const selectedItem = () => view.items[view.shown] ?? null;
  const backgroundTarget = {
    describe() {
      const item = selectedItem();
      if (!item) return { color: '#000000', image: null, label: 'Select an item', disabled: true };
      const { display, media } = store.get();
      const look = describeBackground(item.eff, display, media);
      const inherits = !item.bg || item.bg.mode === 'inherit';
      return { ...look, label: inherits ? `${look.label} (same as above)` : look.label, disabled: false };
    },
    async open() {
      const item = selectedItem();
      if (!item) return;
      const pick = await backgroundPicker({});
      pick({
        store,
        title: `Background from \u201c${item.title}\u201d on`,
        inheritLabel: 'Same as the item above',
        current: item.bg,
        async onPick(background) {
          await invoke('set_item_background', { id: item.id, background });
          await loadItems(item.id);
        },
      });
    },
    onChange(cb) {
      onBackgroundChange.push(cb);
      return () => (onBackgroundChange = onBackgroundChange.filter((f) => f !== cb));
    },
    getText() {
      const item = selectedItem();
      if (!item) return '#ffffff';
      return item.eff?.text ?? resolveTheme(item.theme_eff ?? null, store)?.color ?? '#ffffff';
    },
    async setText(hex) {
      const item = selectedItem();
      if (!item) return;
      const background = hex == null && item.bg?.mode !== 'inherit' ? { ...item.bg, text: null } : backgroundWithText(item, store.get().display, hex);
      await invoke('set_item_background', { id: item.id, background });
      await loadItems(item.id);
    },
    textDisabled: () => !selectedItem(),
    canResetText: () => {
      const item = selectedItem();
      return !!item && item.bg?.mode !== 'inherit' && item.bg?.text != null;
    },
    getTheme: () => selectedItem()?.theme_id ?? null,
    async setTheme(id) {
      const item = selectedItem();
      if (!item) return;
      await invoke('set_item_theme', { id: item.id, themeId: id });
      await loadItems(item.id);
    },
    themeDisabled: () => !selectedItem(),
    getTransition: () => selectedItem()?.transition ?? null,
    async setTransition(name) {
      const item = selectedItem();
      if (!item) return;
      await invoke('set_item_transition', { id: item.id, transition: name });
      await loadItems(item.id);
    },
    transitionDisabled: () => !selectedItem(),
  };

  // ---- editing the run sheet and the events --------------------------------------------------------
  view.selectedRow = () => itemList.selectedIndex;
  const editing = createRunSheetEditing({
    store,
    setLive,
    versions,
    defaultTranslations,
    editSong,
    view,
    timers,
    loadEvents,
    loadItems,
    goLive,
    stopAudioFor,
    showTemplates,
    anchors: { addButton },
  });
  bag.add(editing);

  async function showTemplates(on, selectId = null) {
    view.showingTemplates = on;
    eventsTab.setAttribute('aria-pressed', on ? 'false' : 'true');
    templatesTab.setAttribute('aria-pressed', on ? 'true' : 'false');
    view.event = null;
    await loadEvents(selectId);
  }

  function moveSelected(delta) {
    if (!itemList.el.contains(document.activeElement)) return false;
    editing.move(delta);
    return true;
  }

  function removeSelected() {
    if (!itemList.el.contains(document.activeElement)) return false;
    editing.remove();
    return true;
  }

  // ---- wiring ----------------------------------------------------------------------------------
  bag.add(listen(eventsTab, 'click', () => showTemplates(false)));
  bag.add(listen(templatesTab, 'click', () => showTemplates(true)));
  bag.add(listen(newButton, 'click', () => editing.newEvent()));
  bag.add(listen(useTemplateButton, 'click', () => editing.useTemplate(view.event)));
  bag.add(listen(addButton, 'click', () => editing.openAddMenu()));
  bag.add(listen(editButton, 'click', () => editing.edit()));
  bag.add(listen(upButton, 'click', () => editing.move(-1)));
  bag.add(listen(downButton, 'click', () => editing.move(1)));
  bag.add(listen(removeButton, 'click', () => editing.remove()));
  bag.add(listen(editEventButton, 'click', () => editing.editEvent()));
  bag.add(listen(printButton, 'click', () => editing.print()));
  bag.add(listen(timerButton, 'click', () => toggleTimer()));
  bag.add(listen(timerReset, 'click', () => shownTimer() && changeTimer(shownTimer(), null)));
  bag.add(listen(chordsButton, 'click', () => store.set({ showChords: !store.get().showChords })));

  function redrawSlides() {
    const at = slideList.selectedIndex;
    fillSlides(view.slides, { keepSelection: true });
    if (at >= 0) slideList.select(at, { notify: false });
    liveSlide = -1;
    markLive();
  }

  const ready = loadEvents();

  return {
    el: itemList.el,
    ready,
    focus: () => (view.items.length ? itemList.focus() : eventList.focus()),
    async activate() {
      await loadEvents(view.event?.id ?? null);
      if (view.items.length) itemList.focus();
      else eventList.focus();
    },
    step,
    jump,
    refreshSlides: redrawSlides,
    toggleTimer,
    edit: () => editing.edit(),
    newEvent: () => editing.newEvent(),
    moveSelected,
    removeSelected,
    backgroundTarget,
    changed(state, keys) {
      if (keys.includes('live')) markLive();
      if (keys.includes('showChords')) chordsButton.setAttribute('aria-pressed', state.showChords ? 'true' : 'false');
      if (keys.includes('media') || keys.includes('display')) {
        itemList.setItems(view.items, { keepSelection: true });
        liveRow = -1;
        markLive();
        fireBackgroundChange();
      }
      if (keys.includes('showChords')) redrawSlides();
    },
    dispose: () => bag.dispose(),
  };
}
