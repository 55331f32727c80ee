import { afterEach, describe, expect, it, vi } from 'vitest';
import { createLivePane, liveLine } from '../../../ui/js/live/live-pane.js';
import { createStore } from '../../../ui/js/core/store.js';

const song = (index) => ({ kind: 'song', index, columns: [{ text: 'x', lang: 'en', ref: '' }] });
const verse = { kind: 'verse', index: 0, columns: [{ text: 'x', lang: 'en', ref: 'John 3:16' }] };

describe('the live line under a preview', () => {
  it.each([
    ['nothing live', { live: null, black: false }, null],
    ['the third song slide', { live: song(2), black: false }, { kind: 'live', text: 'Live \u00b7 slide 3' }],
    ['a song by its title, then the slide', { live: { ...song(3), title: 'Amazing Grace' }, black: false }, { kind: 'live', text: 'Live \u00b7 Amazing Grace \u00b7 slide 4' }],
    ['an item by its title', { live: { kind: 'event', index: 0, title: ' Welcome ', columns: [] }, black: false }, { kind: 'live', text: 'Live \u00b7 Welcome \u00b7 slide 1' }],
    ['a passage item by its reference, not its title', { live: { ...verse, kind: 'event', title: 'John 3:16\u201318' }, black: false }, { kind: 'live', text: 'Live \u00b7 John 3:16' }],
    ['a verse by its reference', { live: verse, black: false }, { kind: 'live', text: 'Live \u00b7 John 3:16' }],
    ['black wins over what is live', { live: song(0), black: true }, { kind: 'black', text: 'Black screen' }],
    ['black with nothing live', { live: null, black: true }, { kind: 'black', text: 'Black screen' }],
    ['a live item without columns', { live: { kind: 'event', index: 1, columns: [] }, black: false }, { kind: 'live', text: 'Live \u00b7 slide 2' }],
  ])('%s', (_, state, want) => expect(liveLine(state)).toEqual(want));
});

describe('a click on the live line', () => {
  let pane;
  afterEach(() => pane?.dispose());

  it('asks to show the live item, and does nothing while the screens are black', () => {
    const store = createStore({ live: song(1), black: false });
    const onShowLive = vi.fn();
    pane = createLivePane({ store, number: 0, playsVideoItems: () => false, onToggleSettings: () => {}, onShowLive });
    document.body.append(pane.el);
    pane.draw({}, store.get());
    const line = pane.el.querySelector('.live-line');
    expect(line.hidden).toBe(false);
    line.click();
    expect(onShowLive).toHaveBeenCalledWith(store.get().live);
    store.set({ black: true });
    line.click();
    expect(onShowLive).toHaveBeenCalledTimes(1);
  });
});
