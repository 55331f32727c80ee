// What is live follows its item when the run sheet reloads after an edit: a live text slide
// that was rewritten, or a countdown given a new target, reaches the screens at once, without
// being taken again.
import { describe, expect, it, vi } from 'vitest';
import { createStore } from '../../../ui/js/core/store.js';
import { createPresenting } from '../../../ui/js/events/presenting.js';
import { eventLive } from '../../../ui/js/events/event-live.js';

const slideOf = (text) => ({ columns: [{ text, lang: 'en', ref: '' }] });
const textItem = { id: 7, kind: 'slide', title: 'Welcome', bg: { mode: 'inherit' }, eff: null, theme_eff: null, transition: null };
const timerItem = { id: 8, kind: 'timer', title: 'Countdown', timer_mode: 'until', target_time: '10:30', custom_title: '', bg: { mode: 'inherit' }, eff: null, theme_eff: null, transition: null };

// The tab's parts around presenting, as far as a reload touches them.
function mount({ items, liveItem, liveSlides, index = 0, fresh }) {
  const store = createStore({ live: null });
  const setLive = vi.fn((live) => store.set({ live }));
  const view = { event: { id: 1, name: 'Sunday' }, items, shown: -1, slides: [] };
  let answer;
  const arrived = new Promise((resolve) => (answer = resolve));
  const slides = { slidesFor: vi.fn(() => arrived), forgetLiveSlide: () => {}, markLiveSlide: () => {}, select: () => {} };
  const sheet = { forgetLiveRow: () => {}, markLiveRow: () => {} };
  const presenting = createPresenting({ store, setLive, view, timers: new Map(), sheet, slides });
  store.set({ live: eventLive({ event: view.event, item: liveItem, slides: liveSlides, index }) });
  setLive.mockClear();
  return { store, setLive, presenting, deliver: () => answer(fresh), arrived };
}

describe('after a reload of the run sheet', () => {
  it('a rewritten live text slide goes to the screens, on the same slide', async () => {
    const { store, presenting, deliver, arrived } = mount({
      items: [textItem],
      liveItem: textItem,
      liveSlides: [slideOf('Welcome'), slideOf('Coffee after')],
      index: 1,
      fresh: [slideOf('Welcome'), slideOf('Lunch after')],
    });
    presenting.keepLiveInStep();
    expect(store.get().live.columns[0].text).toBe('Coffee after');
    deliver();
    await arrived;
    await expect.poll(() => store.get().live.columns[0].text).toBe('Lunch after');
    expect(store.get().live.index).toBe(1);
    expect(store.get().live.key).toBe('7:1');
  });

  it('a live countdown given a new target shows it', async () => {
    const moved = { ...timerItem, target_time: '11:00' };
    const { store, presenting, deliver, arrived } = mount({ items: [moved], liveItem: timerItem, liveSlides: [slideOf('')], fresh: [slideOf('')] });
    expect(store.get().live.widget.target).toBe('10:30');
    presenting.keepLiveInStep();
    deliver();
    await arrived;
    await expect.poll(() => store.get().live.widget.target).toBe('11:00');
  });

  it('leaves alone a slide taken live meanwhile, an item now too short, and an unchanged one', async () => {
    const cases = [
      { fresh: [slideOf('New')], then: (store) => store.set({ live: { ...store.get().live, key: '9:0' } }) },
      { fresh: [], then: () => {} },
      { fresh: [slideOf('Same')], then: () => {} },
    ];
    for (const { fresh, then } of cases) {
      const { store, setLive, presenting, deliver, arrived } = mount({ items: [textItem], liveItem: textItem, liveSlides: [slideOf('Same')], fresh });
      presenting.keepLiveInStep();
      then(store);
      const before = store.get().live;
      setLive.mockClear();
      deliver();
      await arrived;
      await Promise.resolve();
      expect(setLive).not.toHaveBeenCalled();
      expect(store.get().live).toBe(before);
    }
  });
});
