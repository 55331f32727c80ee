/** @vitest-environment-options {"settings": {"disableCSSFileLoading": true}} */
// The phone's page as a whole, with its event stream stood in: the view chosen in the bar is
// kept in the device's storage and told to the program, Whole song is a toggle kept the same
// way, the Stage view draws what the program sends, and the banner says when the stream is
// lost and when it is back.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { teamStage } from '../../../ui/js/live/team-stage.js';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const KEY = 'candlewick-team';

class FakeEventSource extends EventTarget {
  static CONNECTING = 0;
  static OPEN = 1;
  static CLOSED = 2;
  static all = [];
  constructor(url) {
    super();
    this.url = url;
    this.readyState = FakeEventSource.CONNECTING;
    FakeEventSource.all.push(this);
  }
  close() {
    this.readyState = FakeEventSource.CLOSED;
  }
  open() {
    this.readyState = FakeEventSource.OPEN;
    this.dispatchEvent(new Event('open'));
  }
  fail() {
    this.dispatchEvent(new Event('error'));
  }
  send(payload) {
    this.dispatchEvent(new MessageEvent('message', { data: JSON.stringify({ event: 'team:state', payload }) }));
  }
}
const stream = () => FakeEventSource.all.at(-1);
const viewOf = (es) => new URL(es.url, 'http://phone').searchParams.get('view');

const line = (chord, text) => ({ segments: [{ chord, text }] });
const SLIDES = [
  { label: 'Verse 1', text: '', lang: 'ml', translit: null, lines: [line('D', 'യേശു നല്ലവൻ')] },
  { label: 'Chorus', text: '', lang: 'ml', translit: null, lines: [line('G', 'അവന്റെ സ്നേഹം')] },
];
const STAGE_ROWS = [{ id: 5, name: 'Stage display', theme: { layers: [{ id: 't1', kind: 'lyrics' }, { id: 'n1', kind: 'next' }] } }];
const STATE = {
  seq: 3,
  kind: 'song',
  title: 'Nalla Yesu',
  black: false,
  logo: false,
  clear: false,
  song: { id: 4, title: 'Nalla Yesu', key: 'D', lang: 'ml' },
  index: 1,
  slides: SLIDES,
  slide: SLIDES[1],
  next: null,
  stage: teamStage(
    {
      live: { kind: 'song', title: 'Nalla Yesu', columns: [{ text: 'അവന്റെ സ്നേഹം', lang: 'ml' }], next: null },
      display: {},
      themes: { 5: STAGE_ROWS[0] },
      themeList: STAGE_ROWS,
    },
    null,
  ),
};

async function openPage(stored) {
  localStorage.setItem(KEY, JSON.stringify({ token: 'f'.repeat(64), name: 'Bass', ...stored }));
  vi.resetModules();
  await import('../../../ui/js/team/team.js');
  stream().open();
  stream().send(STATE);
}
const stored = () => JSON.parse(localStorage.getItem(KEY));
function choose(view) {
  const select = document.querySelector('#team-view');
  select.value = view;
  select.dispatchEvent(new Event('change'));
}

beforeEach(() => {
  FakeEventSource.all = [];
  vi.stubGlobal('EventSource', FakeEventSource);
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
  window.scrollTo = () => {};
});
afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
  document.body.replaceChildren();
  document.head.replaceChildren();
});

describe('the team page', () => {
  it('keeps the chosen view in the device’s storage, tells the program, and shows it again after a reload', async () => {
    await openPage({ view: 'chords' });
    expect(viewOf(stream())).toBe('chords');
    choose('stage');
    expect(stored().view).toBe('stage');
    expect(viewOf(stream())).toBe('stage');
    // The Stage view draws the stage screen the program sent; the chords' controls are gone.
    expect(document.querySelector('.layer-lyrics').textContent).toContain('അവന്റെ സ്നേഹം');
    expect(document.querySelector('#team-transpose')).toBeNull();
    stream().send({ ...STATE, seq: 4, stage: { ...STATE.stage, columns: [{ lines: [{ text: 'എത്ര വലിയത്', lang: 'ml' }] }] } });
    expect(document.querySelector('.layer-lyrics').textContent).toContain('എത്ര വലിയത്');

    // A reload: a fresh page from what the device kept.
    document.body.replaceChildren();
    document.head.replaceChildren();
    await openPage(stored());
    expect(document.documentElement.dataset.view).toBe('stage');
    expect(viewOf(stream())).toBe('stage');
    expect(document.querySelector('.team-stage')).not.toBeNull();
    choose('lyrics');
    expect(document.querySelector('.team-stage')).toBeNull();
    expect(document.head.querySelector('link[href="/css/stage.css"]'), 'the stage’s rules leave with it').toBeNull();
    expect(stored().view).toBe('lyrics');
  });

  it('Whole song is a toggle button, kept per device; the program lists the device as rehearsing', async () => {
    await openPage({ view: 'chords' });
    const toggle = document.querySelector('#team-whole-song');
    expect(toggle.tagName).toBe('BUTTON');
    expect(toggle.getAttribute('aria-pressed')).toBe('false');
    expect(document.querySelector('.song-slides')).toBeNull();
    toggle.click();
    expect(toggle.getAttribute('aria-pressed')).toBe('true');
    expect(stored().wholeSong).toBe(true);
    expect(viewOf(stream())).toBe('song');
    expect([...document.querySelectorAll('.song-slide')].map((li) => li.getAttribute('aria-current'))).toEqual([null, 'true']);
    // The key the player set applies to the whole song.
    document.querySelector('[aria-label="Transpose up"]').click();
    expect([...document.querySelectorAll('.song-slide .chord')].map((c) => c.textContent).filter(Boolean)).toEqual(['Eb', 'Ab']);
    toggle.click();
    expect(stored().wholeSong).toBe(false);
    expect(document.querySelector('.song-slides')).toBeNull();
  });

  it('says when the connection is lost and when it is back', async () => {
    await openPage({ view: 'chords' });
    const banner = document.querySelector('.banner');
    expect(banner.hidden).toBe(true);
    stream().fail();
    expect(banner.hidden).toBe(false);
    expect(banner.textContent).toBe('Connection lost. Trying again…');
    stream().open();
    expect(banner.textContent).toBe('Connection is back.');
  });

  it('draws a frame that leaves the song out with the song it holds, and opens a new stream when it holds another', async () => {
    await openPage({ view: 'chords', wholeSong: true });
    const first = stream();
    first.send({ ...STATE, version: 8 });
    const live = () => [...document.querySelectorAll('.song-slide')].map((li) => li.getAttribute('aria-current'));
    expect(live()).toEqual([null, 'true']);
    // The next slide, the song's slides left out: drawn from those the page holds.
    const { slides, ...rest } = STATE;
    first.send({ ...rest, seq: 4, index: 0, slide: SLIDES[0], kept: ['slides'], base: 8, version: 9 });
    expect(live()).toEqual(['true', null]);
    expect(document.querySelector('.song-slide').textContent).toContain('യേശു നല്ലവൻ');
    expect(FakeEventSource.all.at(-1), 'the same stream').toBe(first);

    // Parts of a state the page missed: it draws nothing of them and asks for the whole state.
    first.send({ ...rest, seq: 6, index: 1, slide: SLIDES[1], kept: ['slides'], base: 11, version: 12 });
    expect(live(), 'still the state it had').toEqual(['true', null]);
    expect(first.readyState).toBe(FakeEventSource.CLOSED);
    const again = stream();
    expect(again).not.toBe(first);
    expect(viewOf(again)).toBe('song');
    again.open();
    again.send({ ...STATE, seq: 6, version: 12 });
    expect(live()).toEqual([null, 'true']);
  });
});
