// The Events tab: the events and templates, the selected event's run sheet, the slides of the
// selected item, and presenting the service top to bottom with the arrow keys. This file puts
// the tab together; each part has its module:
//   events-list.js      the events (or templates) list
//   run-sheet.js        the run sheet pane and loading it
//   item-slides.js      the slides of the item shown (slide-players.js: its audio and video players)
//   timer-items.js      the timer buttons of a timer item
//   presenting.js       going live, stepping across items, the stanza keys, the live marks
//   item-background.js  the item shown as the display panel's background target
//   run-sheet-editing.js  Add, Edit, moving and removing items, the event's dialogs
// They share the tab's state through `view` and reach each other through the callbacks given
// here, so no part holds another's widgets.
import { createDisposables, h, listen } from '../core/dom.js';
import { initSplitter } from '../components/splitter.js';
import { createEventsList } from './events-list.js';
import { createRunSheet } from './run-sheet.js';
import { createItemSlides } from './item-slides.js';
import { createTimerItems } from './timer-items.js';
import { createPresenting } from './presenting.js';
import { createItemBackground } from './item-background.js';
import { createRunSheetEditing } from './run-sheet-editing.js';
import { liveItemId } from './event-live.js';

/**
 * createEventsView({ store, setLive, bibles, defaultTranslations, editSong, root }): builds
 * the tab into `root` (the view's section). The installed Bibles are the store's
 * `bibleVersions`; `bibles` is the Bible library's { createVersionSelect, openDownloads },
 * handed in by the console.
 */
export function createEventsView({ store, setLive, bibles, defaultTranslations, editSong, root }) {
  const bag = createDisposables();
  const versions = () => store.get().bibleVersions ?? [];

  // ---- state ------------------------------------------------------------------------------
  // What the parts share: the events listed, the event open and its items, the index of the
  // item shown (-1 for none) with its slides, and whether templates are listed. The row
  // selected may be ahead of the item shown while its slides load.
  const view = {
    events: [],
    event: null,
    items: [],
    shown: -1,
    slides: [],
    showingTemplates: false,
    selectedRow: () => sheet.selectedIndex,
  };
  const timers = new Map(); // item id → run-time state of a timer item

  // ---- the parts ----------------------------------------------------------------------------
  // Callbacks name parts made further down; none of them runs before the first load below.
  const timerItems = bag.add(createTimerItems({ store, setLive, view, timers, onSummary: () => refreshSlides() }));
  const sheet = bag.add(
    createRunSheet({
      store,
      view,
      show: (i) => slides.show(i),
      showNothing: () => slides.showNothing(),
      forgetSlides: () => slides.forget(),
      keepLiveInStep: () => presenting.keepLiveInStep(),
      markLive: () => {
        presenting.markLive();
        shareSoon();
      },
      focusSlides: () => slides.focus(),
    }),
  );
  const slides = bag.add(
    createItemSlides({
      store,
      versions,
      createVersionSelect: bibles.createVersionSelect,
      view,
      headButtons: timerItems.buttons,
      goLive: (index) => presenting.goLive(index),
      reload: (itemId) => sheet.load(itemId),
      selectRow: (i) => {
        if (sheet.selectedIndex !== i) sheet.select(i);
      },
      onShown: () => {
        sheet.paintButtons();
        timerItems.paint();
        presenting.markLive();
        background.changed();
      },
      onCleared: () => {
        sheet.paintButtons();
        timerItems.paint();
        background.changed();
      },
      onResolved: (itemId) => {
        if (itemId === liveItemId(store.get().live)) shareSoon();
      },
    }),
  );
  const presenting = createPresenting({ store, setLive, view, timers, sheet, slides });
  const background = createItemBackground({ store, view, reload: (itemId) => sheet.load(itemId) });
  const events = bag.add(
    createEventsList({
      view,
      open: (event, selectItem) => sheet.open(event, selectItem),
      onTemplates: (on) => sheet.setTemplateMode(on),
      onNew: () => editing.newEvent(),
      focusSheet: () => sheet.focus(),
    }),
  );
  const editing = bag.add(
    createRunSheetEditing({
      store,
      setLive,
      versions,
      openBibleDownloads: bibles.openDownloads,
      defaultTranslations,
      editSong,
      view,
      timers,
      loadEvents: events.load,
      loadItems: sheet.load,
      goLive: presenting.goLive,
      stopAudioFor: presenting.stopAudioFor,
      showTemplates: events.showTemplates,
      anchors: { addButton: sheet.buttons.add },
    }),
  );

  // ---- the frame ----------------------------------------------------------------------------
  const split = h('div', { class: 'splitter splitter-y', 'aria-label': 'Resize the events list' });
  const leftPane = h('div', { class: 'pane pane-list events-pane', id: 'events-pane' }, events.el, split, sheet.el);
  const liveSlot = h('div', { class: 'live-slot', id: 'events-live-slot' });
  const frame = [
    leftPane,
    h('div', { class: 'splitter', id: 'split-events-list', 'aria-label': 'Resize the run sheet' }),
    slides.el,
    h('div', { class: 'splitter', id: 'split-events-slides', 'aria-label': 'Resize the slide list' }),
    liveSlot,
  ];
  root.append(...frame);
  bag.add(() => frame.forEach((node) => node.remove()));
  bag.add(
    initSplitter(split, {
      container: leftPane,
      variable: '--h-events',
      axis: 'y',
      min: 70,
      max: () => Math.max(120, leftPane.getBoundingClientRect().height - 200),
      storageKey: 'h-events',
      measure: () => events.el.getBoundingClientRect().height,
    }),
  );

  // ---- wiring ----------------------------------------------------------------------------------
  const b = sheet.buttons;
  bag.add(listen(b.useTemplate, 'click', () => editing.useTemplate(view.event)));
  bag.add(listen(b.add, 'click', () => editing.openAddMenu()));
  bag.add(listen(b.edit, 'click', () => editing.edit()));
  bag.add(listen(b.up, 'click', () => editing.move(-1)));
  bag.add(listen(b.down, 'click', () => editing.move(1)));
  bag.add(listen(b.remove, 'click', () => editing.remove()));
  bag.add(listen(b.editEvent, 'click', () => editing.editEvent()));
  bag.add(listen(b.print, 'click', () => editing.print()));

  // Moving and removing by key act only while the run sheet has the focus.
  function moveItem(delta) {
    if (!sheet.hasFocus()) return false;
    editing.move(delta);
    return true;
  }

  function removeItem() {
    if (!sheet.hasFocus()) return false;
    editing.remove();
    return true;
  }

  function refreshSlides() {
    slides.redraw();
    presenting.markLive();
  }

  // ---- what the team's Remote view is told ---------------------------------------------------
  // The run sheet open here and the live item's slides, in the store as `runSheet` (the team
  // feed trims them). Shared after the store's round of reactions, never from inside it, and
  // only when something in it changed.
  let disposed = false;
  bag.add(() => {
    disposed = true;
  });
  let shared = null;
  let sharing = false;
  function shareSoon() {
    if (sharing) return;
    sharing = true;
    queueMicrotask(() => {
      sharing = false;
      share();
    });
  }
  function share() {
    if (disposed) return;
    const id = liveItemId(store.get().live);
    const at = id == null ? -1 : view.items.findIndex((it) => it.id === id);
    const liveSlides = at >= 0 ? slides.resolvedFor(id) : null;
    const now = { event: view.event, items: view.items, id, liveSlides };
    if (shared && Object.keys(now).every((k) => now[k] === shared[k])) return;
    shared = now;
    store.set({ runSheet: view.event ? { eventName: view.event.name ?? '', items: view.items, liveItemId: at >= 0 ? id : null, liveSlides } : null });
  }

  // ---- the team's Remote: the same ways live as a click and Enter here -----------------------
  /** Item `i` of the run sheet live at its first slide; false when there is no such item or slide. */
  async function goLiveItem(i) {
    if (!Number.isInteger(i) || !view.items[i]) return false;
    if (sheet.selectedIndex !== i) sheet.select(i);
    await slides.show(i);
    if (view.shown !== i || view.slides.length === 0) return false;
    presenting.goLive(0);
    return true;
  }

  /** Slide `index` of item `i` live, only while item `i` is the live one (a tap on a list that has moved on does nothing). */
  async function goLiveSlide(i, index) {
    const item = view.items[i];
    if (!item || !Number.isInteger(index) || index < 0 || liveItemId(store.get().live) !== item.id) return false;
    if (view.shown !== i) {
      if (sheet.selectedIndex !== i) sheet.select(i);
      await slides.show(i);
      if (view.shown !== i) return false;
    }
    if (index >= view.slides.length) return false;
    presenting.goLive(index);
    return true;
  }

  const ready = events.load();

  return {
    el: sheet.listEl,
    liveSlot,
    ready,
    focus: () => (view.items.length ? sheet.focus() : events.focus()),
    async activate() {
      await events.load(view.event?.id ?? null);
      if (view.items.length) sheet.focus();
      else events.focus();
    },
    step: presenting.step,
    goLiveItem,
    goLiveSlide,
    /** Selects the live item in the run sheet open, with its live slide. */
    async showLive(live) {
      const at = view.items.findIndex((item) => item.id === liveItemId(live));
      if (at < 0) return false;
      if (sheet.selectedIndex !== at) sheet.select(at);
      if (view.shown !== at) await slides.show(at);
      const index = Number(String(live.key).split(':')[1]);
      if (Number.isInteger(index) && index < view.slides.length) slides.select(index);
      slides.focus();
      return true;
    },
    jump: presenting.jump,
    redraw: refreshSlides,
    toggleTimer: timerItems.toggle,
    edit: () => editing.edit(),
    newEvent: () => editing.newEvent(),
    moveItem,
    removeItem,
    backgroundTarget: background.target,
    changed(state, keys) {
      if (keys.includes('live')) {
        presenting.markLive();
        shareSoon();
      }
      if (keys.includes('showChords')) slides.setChordsPressed(state.showChords);
      if (keys.includes('media') || keys.includes('display')) {
        sheet.redrawRows();
        presenting.markLive();
        background.changed();
      }
      if (keys.includes('showChords')) refreshSlides();
    },
    dispose: () => bag.dispose(),
  };
}
