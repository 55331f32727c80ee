// Presenting the service from the Events tab: taking a slide live, stepping top to bottom
// across the items with the arrow keys, the stanza keys, and marking the live row and slide.
// A step across an item boundary uses the slides the slides pane resolved ahead.
import { eventLive, findStep, jumpIndex, liveItemId } from './event-live.js';
import { audioPlayingId, stopAudio, toggleAudio } from '../media/media-player.js';

const sameJson = (a, b) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);

/**
 * createPresenting({ store, setLive, view, timers, sheet, slides }): `view` is the tab's shared
 * state; `sheet` is the run sheet (selectedIndex, select, markLiveRow, forgetLiveRow) and
 * `slides` the slides pane (show, slidesFor, resolvedFor, selectedIndex, select,
 * markLiveSlide, forgetLiveSlide).
 */
export function createPresenting({ store, setLive, view, timers, sheet, slides }) {
  function goLive(index) {
    const i = view.shown;
    const item = view.items[i];
    const slide = view.slides[index];
    if (!item || !slide) return;
    slides.select(index);
    if (slide.audio) {
      toggleAudio(slide.audio, !!item.repeat);
      return;
    }
    const nextItem = view.items[i + 1];
    const nextSlides = nextItem ? slides.resolvedFor(nextItem.id) : null;
    const live = eventLive({ event: view.event, item, slides: view.slides, index, nextSlides, timer: timers.get(item.id) });
    setLive(live);
    // The following item's first slide fills `next` once it arrives, if this slide is still up.
    if (index === view.slides.length - 1 && nextItem && !nextSlides) {
      slides.slidesFor(i + 1).then((arrived) => {
        const now = store.get().live;
        if (now?.key !== live.key || liveItemId(now) !== item.id) return;
        const filled = eventLive({ event: view.event, item, slides: view.slides, index, nextSlides: arrived, timer: timers.get(item.id) });
        if (filled.next) setLive({ ...now, next: filled.next });
      });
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
    const selectedRow = sheet.selectedIndex;
    if (selectedRow >= 0 && selectedRow !== view.shown) {
      await slides.show(selectedRow);
      if (view.shown !== selectedRow) return;
    }
    const target = await findStep(
      { items: view.items, live: store.get().live, shown: view.shown, selected: slides.selectedIndex, load: slides.slidesFor },
      delta,
    );
    if (!target) return;
    if (target.item !== view.shown) {
      sheet.select(target.item);
      await slides.show(target.item);
      if (view.shown !== target.item) return;
    }
    goLive(target.slide);
  }

  /** A stanza key: false when the item shown has no slide for it. */
  function jump(key) {
    if (view.shown < 0) return false;
    const live = store.get().live;
    const item = view.items[view.shown];
    const current = liveItemId(live) === item.id ? live.index : slides.selectedIndex;
    const at = jumpIndex(view.slides, key, current);
    if (at == null) return false;
    goLive(at);
    return true;
  }

  function markLive() {
    const id = liveItemId(store.get().live);
    const row = id == null ? -1 : view.items.findIndex((it) => it.id === id);
    sheet.markLiveRow(row);
    slides.markLiveSlide(row >= 0 && row === view.shown ? store.get().live.index : -1);
  }

  // After a reload, what is live takes the item's new background, transition and theme at
  // once, and its new content (an edited text slide, a countdown's new target) as soon as the
  // item's slides are resolved again: the screens never keep showing an item's old version.
  function keepLiveInStep() {
    sheet.forgetLiveRow();
    slides.forgetLiveSlide();
    const live = store.get().live;
    const id = liveItemId(live);
    const row = id == null ? -1 : view.items.findIndex((it) => it.id === id);
    const item = view.items[row];
    if (!item) return;
    const fresh = eventLive({ event: view.event, item, slides: [live], index: 0 });
    const patch = {};
    if (!sameJson(fresh.bg, live.bg)) patch.bg = fresh.bg;
    if (fresh.transition !== live.transition) patch.transition = fresh.transition;
    if (fresh.theme !== live.theme) patch.theme = fresh.theme;
    if (Object.keys(patch).length) setLive({ ...live, ...patch });
    Promise.resolve(slides.slidesFor(row)).then((list) => {
      const now = store.get().live;
      // Another slide went live meanwhile, or the item has fewer slides now: leave it.
      if (now?.key !== live.key || !Array.isArray(list) || now.index >= list.length) return;
      const current = view.items.find((it) => it.id === id) ?? item;
      const renewed = eventLive({ event: view.event, item: current, slides: list, index: now.index, timer: timers.get(id) });
      const content = {};
      for (const field of ['columns', 'widget', 'title']) if (!sameJson(renewed[field], now[field])) content[field] = renewed[field];
      if (Object.keys(content).length) setLive({ ...now, ...content });
    });
  }

  /** Stops the console's audio when it is playing this file (its item left the run sheet). */
  function stopAudioFor(mediaId) {
    if (audioPlayingId() === mediaId) stopAudio();
  }

  return { goLive, step, jump, markLive, keepLiveInStep, stopAudioFor };
}
