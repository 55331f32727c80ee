// The slides pane of the Events tab: the slides of the item shown, with its versions (a Bible
// item), chords and key (a song). Slides are resolved once per item and kept until the next
// load of the run sheet; the item after the one shown is resolved ahead, so a step across an
// item boundary never waits for the backend.
import { createDisposables, h, listen } from '../core/dom.js';
import { invoke } from '../core/api.js';
import { createListbox } from '../components/listbox.js';
import { createTransposeControl } from '../live/transpose-control.js';
import { slidesHaveChords } from '../live/slide-view.js';
import { songOptions } from '../live/transpose.js';
import { liveItemId, resolveSlides } from './event-live.js';
import { renderEventSlide } from './run-sheet-rows.js';
import { createSlidePlayers } from './slide-players.js';

const sameJson = (a, b) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);

/**
 * createItemSlides({ store, versions, createVersionSelect, view, headButtons, goLive, reload,
 * selectRow, onShown, onCleared }): `versions()` answers the installed Bibles and
 * `createVersionSelect` makes the Bible library's version picker; `view` is the tab's shared state (items, shown, slides — this module sets the
 * last two); `headButtons` go into the pane's head after the versions; `goLive(index)` takes a
 * slide live; `reload(itemId)` reloads the run sheet; `selectRow(i)` selects the row shown;
 * `onShown()` / `onCleared()` follow an item shown / nothing shown; `onResolved(itemId)` follows
 * the slides of an item arriving.
 */
export function createItemSlides({ store, versions, createVersionSelect, view, headButtons = [], goLive, reload, selectRow, onShown, onCleared, onResolved = () => {} }) {
  const bag = createDisposables();
  const cache = new Map(); // item id → promise of its slides (until the next run-sheet load)
  const resolved = new Map(); // item id → its slides once they arrived
  const songMeta = new Map(); // item id → { id, key, original_key } of its song
  let showToken = 0;

  const players = bag.add(createSlidePlayers({ view, goLive: (i) => goLive(i), reload: (id) => reload(id) }));

  const title = h('h2', { class: 'pane-title', id: 'event-slides-title' }, 'Slides');
  const versionSelect = bag.add(createVersionSelect({ store, onChange: (ids) => changeVersions(ids) }));
  const versionSlot = h('div', { class: 'versions-slot', hidden: true }, versionSelect.el);
  const chordsButton = h('button', { type: 'button', class: 'btn small', 'aria-pressed': 'false', hidden: true }, 'Chords');
  const keyControl = bag.add(
    createTransposeControl({
      onChange: () => {
        forget();
        show(view.shown);
      },
    }),
  );
  const list = bag.add(
    createListbox({
      label: 'Slides',
      pageKeys: false,
      renderRow: (row, slide, i) => {
        const s = store.get();
        renderEventSlide(row, slide, i, s.display, s.showChords, players.playerFor(slide, i));
      },
      onPick: (slide, i) => {
        if (store.get().autoLive && !slide.audio) goLive(i);
      },
      onActivate: (_, i) => goLive(i),
    }),
  );
  list.el.classList.add('slide-list');
  bag.add(listen(chordsButton, 'click', () => store.set({ showChords: !store.get().showChords })));

  // The key control comes before Chords, as on the Songs tab.
  const head = h('div', { class: 'pane-head' }, title, versionSlot, ...headButtons, keyControl.el, chordsButton);
  const el = h('div', { class: 'pane pane-slides', id: 'event-slides-pane' }, head, list.el);

  // The slide marked live. New rows carry no mark yet, so a fill forgets it.
  let liveSlide = -1;
  const forgetLiveSlide = () => {
    liveSlide = -1;
  };
  function markLiveSlide(index) {
    if (index === liveSlide) return;
    if (liveSlide >= 0) list.markRow(liveSlide, 'is-live', false);
    if (index >= 0) list.markRow(index, 'is-live', true);
    liveSlide = index;
  }

  function fill(slides, options) {
    players.reset();
    list.setItems(slides, options);
  }

  /** Drops every resolved slide list: the run sheet or a song's key changed. */
  function forget() {
    cache.clear();
    resolved.clear();
  }

  /** The promise of the slides of item `i` (resolved once). */
  function slidesFor(i) {
    const item = view.items[i];
    if (!item) return Promise.resolve([]);
    if (!cache.has(item.id)) {
      const promise = resolveSlides(item, {
        call: invoke,
        media: store.get().media,
        songOptions: (id) => songOptions(store, id),
        versions: versions(),
      })
        .catch(() => [])
        .then((slides) => {
          if (slides.meta) songMeta.set(item.id, slides.meta);
          if (cache.get(item.id) === promise) {
            resolved.set(item.id, slides);
            onResolved(item.id);
          }
          return slides;
        });
      cache.set(item.id, promise);
    }
    return cache.get(item.id);
  }

  /** The slides of the item with this id if they have arrived, else null. */
  const resolvedFor = (id) => resolved.get(id) ?? null;

  /** Resolves the following item now, so a step across the boundary finds its slides ready. */
  function prefetchAfter(i) {
    if (i + 1 < view.items.length) slidesFor(i + 1);
  }

  async function show(i) {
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
    selectRow(i);
    title.textContent = item.title ?? '';
    if (item.lang) title.setAttribute('lang', item.lang);
    else title.removeAttribute('lang');
    fill(slides);
    forgetLiveSlide();
    if (slides.length) list.select(0, { notify: false });
    versionSlot.hidden = item.kind !== 'bible';
    if (item.kind === 'bible') versionSelect.setValue(item.translations ?? []);
    const chords = slidesHaveChords(slides);
    chordsButton.hidden = !chords;
    const meta = item.kind === 'song' ? songMeta.get(item.id) : null;
    keyControl.show(meta ? { id: meta.id, key: meta.key, original_key: meta.original_key } : null, chords);
    onShown();
    prefetchAfter(i);
  }

  function showNothing() {
    view.shown = -1;
    view.slides = [];
    showToken += 1;
    title.textContent = 'Slides';
    title.removeAttribute('lang');
    fill([]);
    versionSlot.hidden = true;
    chordsButton.hidden = true;
    keyControl.show(null);
    onCleared();
  }

  /** Draws the rows again, keeping the selected slide (chords or script changed). */
  function redraw() {
    const at = list.selectedIndex;
    fill(view.slides, { keepSelection: true });
    if (at >= 0) list.select(at, { notify: false });
    forgetLiveSlide();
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
    await reload(item.id);
    if (wasLive >= 0 && view.slides.length) goLive(Math.min(wasLive, view.slides.length - 1));
  }

  return {
    el,
    show,
    showNothing,
    slidesFor,
    resolvedFor,
    forget,
    redraw,
    markLiveSlide,
    forgetLiveSlide,
    setChordsPressed: (on) => chordsButton.setAttribute('aria-pressed', on ? 'true' : 'false'),
    focus: () => list.focus(),
    get selectedIndex() {
      return list.selectedIndex;
    },
    /** Selects slide `index` without picking it. */
    select: (index) => list.select(index, { notify: false }),
    dispose: () => bag.dispose(),
  };
}
