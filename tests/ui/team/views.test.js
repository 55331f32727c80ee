// The Chords view's rehearsal mode: the whole live song in order, the live slide marked and
// followed only when it changes; and the player's key and capo on every slide.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createLiveFollower, renderChords } from '../../../ui/js/team/views.js';

const line = (...pairs) => ({ segments: pairs.map(([chord, text]) => ({ chord, text })) });
const slide = (label, ...lines) => ({ label, text: '', translit: null, lang: 'ml', lines });
const SLIDES = [
  slide('Verse 1', line(['D', 'യേശു നല്ല'], ['G', 'വൻ ']), line(['A', 'അവൻ'])),
  slide('Chorus', line(['G', 'അവന്റെ '], ['D', 'സ്നേഹം'])),
  slide('Verse 2', line(['Bm', 'എത്ര '], ['A/C#', 'വലിയത്'])),
];

function songState(index, patch = {}) {
  return {
    seq: 1,
    kind: 'song',
    title: 'Nalla Yesu',
    black: false,
    logo: false,
    clear: false,
    song: { id: 4, title: 'Nalla Yesu', key: 'D', lang: 'ml' },
    index,
    slides: SLIDES,
    slide: SLIDES[index],
    next: SLIDES[index + 1] ?? null,
    ...patch,
  };
}
const device = (patch = {}) => ({ transpose: 0, capo: 0, wholeSong: true, translit: 'off', ...patch });
const chordsOf = (el) => [...el.querySelectorAll('.chord')].map((c) => c.textContent).filter(Boolean);

describe('Whole song', () => {
  it('shows every slide in order under its label, the live one marked, the chords in the device’s key', () => {
    const view = renderChords(songState(1), device({ transpose: 2, capo: 2 }));
    const items = [...view.querySelectorAll('.song-slide')];
    expect(items.map((li) => li.querySelector('.slide-label').textContent)).toEqual(['Verse 1', 'Chorus · Live', 'Verse 2']);
    expect(items.map((li) => li.getAttribute('aria-current'))).toEqual([null, 'true', null]);
    expect(view.querySelectorAll('[aria-current]')).toHaveLength(1);
    expect(items[1].classList.contains('current')).toBe(true);
    // Up two with capo two: the shapes are as written; the head names both.
    expect(chordsOf(view)).toEqual(['D', 'G', 'A', 'G', 'D', 'Bm', 'A/C#']);
    expect(view.querySelector('#team-key').textContent).toBe('Key of E · Capo 2 · shapes in D');
    expect(items[0].querySelector('.syl').getAttribute('lang')).toBe('ml');
  });

  it.each([
    ['up three', { transpose: 3 }, ['F', 'Bb', 'C', 'Bb', 'F', 'Dm', 'C/E']],
    ['down two', { transpose: -2 }, ['C', 'F', 'G', 'F', 'C', 'Am', 'G/B']],
    ['capo one: shapes a semitone down, in flats', { capo: 1 }, ['Db', 'Gb', 'Ab', 'Gb', 'Db', 'Bbm', 'Ab/C']],
  ])('%s moves the chords of every slide', (_what, moved, expected) => {
    expect(chordsOf(renderChords(songState(0), device(moved)))).toEqual(expected);
  });

  it('a slide without a label is named by its place; one without chords shows its text', () => {
    const slides = [slide('', line([null, 'ഒന്ന്'])), { label: '', text: 'രണ്ട്', lang: 'ml', lines: [] }];
    const view = renderChords(songState(0, { slides, slide: slides[0], next: slides[1] }), device());
    expect([...view.querySelectorAll('.slide-label')].map((l) => l.textContent)).toEqual(['Slide 1 · Live', 'Slide 2']);
    expect(view.querySelectorAll('.song-slide')[1].textContent).toContain('രണ്ട്');
  });

  it.each([
    ['the toggle is off', songState(1), device({ wholeSong: false })],
    ['what is live is not a song', { seq: 2, kind: 'bible', title: 'John 3:16', slide: { label: '', text: 'For God so loved', lang: 'en', lines: null }, next: null, song: null, slides: null, index: null }, device()],
  ])('when %s, the live slide alone shows, as it always did', (_what, state, dev) => {
    const view = renderChords(state, dev);
    expect(view.querySelector('.song-slides')).toBeNull();
    const live = view.querySelector('.slide.live');
    const words = live.querySelector('.syl') ? [...live.querySelectorAll('.syl')].map((s) => s.textContent).join('') : live.textContent;
    expect(words).toBe(state.slide.lines ? 'അവന്റെ സ്നേഹം' : 'For God so loved');
  });

  it.each([
    ['nothing is heard yet', null, 'Waiting for the program…'],
    ['the screens are black', songState(0, { black: true }), 'Black screen'],
  ])('when %s it says so', (_what, state, text) => {
    expect(renderChords(state, device()).querySelector('.empty').textContent).toBe(text);
  });
});

describe('createLiveFollower', () => {
  afterEach(() => vi.restoreAllMocks());

  // A laid-out page: the rows stand 300 px apart from the document's top, the window is
  // 700 px high and scrolled to `scrollY`; the bar covers the top 60 px.
  function mount(index, scrollY) {
    const root = document.createElement('main');
    root.append(renderChords(songState(index), device()));
    document.body.replaceChildren(root);
    vi.spyOn(window, 'scrollY', 'get').mockReturnValue(scrollY);
    root.querySelectorAll('.song-slide').forEach((li, i) => {
      li.getBoundingClientRect = () => ({ top: i * 300 - scrollY + 100, bottom: i * 300 - scrollY + 380, left: 0, right: 360, width: 360, height: 280 });
    });
    return root;
  }

  it('scrolls the live slide up under the bar when it changes, and only then', () => {
    Object.defineProperty(window, 'innerHeight', { value: 700, configurable: true });
    const scrollTo = vi.spyOn(window, 'scrollTo').mockImplementation(() => {});
    const follow = createLiveFollower();

    follow.follow(mount(0, 0), 60); // wholly in view already: the page stays
    expect(scrollTo).not.toHaveBeenCalled();

    follow.follow(mount(2, 0), 60); // the operator moved on, out of sight: brought up
    expect(scrollTo).toHaveBeenCalledTimes(1);
    expect(scrollTo.mock.calls[0][0].top).toBe(700 - 60 - 8);

    // The player scrolled back to read Verse 1; a redraw of the same slide (a transpose,
    // the same state again) leaves the page where he put it.
    follow.follow(mount(2, 0), 60);
    follow.follow(mount(2, 0), 60);
    expect(scrollTo).toHaveBeenCalledTimes(1);

    follow.follow(mount(1, 900), 60); // the next slide, above the view: brought back
    expect(scrollTo).toHaveBeenCalledTimes(2);
    expect(scrollTo.mock.calls[1][0].top).toBe(900 + (300 - 900 + 100) - 60 - 8);
  });

  it('follows again after the whole song was off, and names no slide for another view', () => {
    Object.defineProperty(window, 'innerHeight', { value: 700, configurable: true });
    const scrollTo = vi.spyOn(window, 'scrollTo').mockImplementation(() => {});
    const follow = createLiveFollower();
    follow.follow(mount(2, 0), 60);
    const other = document.createElement('main');
    other.append(renderChords(songState(2), device({ wholeSong: false })));
    follow.follow(other, 60); // Whole song turned off: nothing to follow
    follow.follow(mount(2, 0), 60); // and on again: the live slide is brought into view
    expect(scrollTo).toHaveBeenCalledTimes(2);
  });
});
