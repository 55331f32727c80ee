// Every screen as a browser source, on the console's side: what a connected source page is
// sent (window or not), what a transparent screen's payload leaves out, and the Screens
// tab's browser source rows against a stand-in for the program.
import { describe, it, expect, vi, beforeAll, beforeEach, afterEach } from 'vitest';

import { bridge } from '../fake-api.js';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const { sent, calls } = bridge;
const deliver = bridge.fire;

const { createScreens } = await import('../../../ui/js/screens/screens-tab.js');
const { createStore } = await import('../../../ui/js/core/store.js');
const { initShortcuts } = await import('../../../ui/js/core/shortcuts.js');
const { outputStateFor } = await import('../../../ui/js/live/live-state.js');

const DISPLAYS = [
  { index: 0, name: 'Display 1', width: 1920, height: 1080, x: 0, y: 0, primary: true },
  { index: 1, name: 'Display 2', width: 1280, height: 1024, x: 1920, y: 0, primary: false },
];
const URL_OF = (label, key = 'k1') => `http://127.0.0.1:7341/source/${label}?key=${key}`;

const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
};

let store;
let screens;
let slot;
let sources; // the program's list of source-only screens

beforeAll(() => initShortcuts());
beforeEach(() => {
  sources = [];
  bridge.handle({
    list_monitors: DISPLAYS,
    browser_sources: () => ({ port: 7341, listening: true, problem: null, sources }),
    browser_source_url: ({ label }) => ({ url: URL_OF(label) }),
    new_browser_source_key: ({ label }) => ({ url: URL_OF(label, 'k2') }),
    add_browser_source: ({ width, height }) => {
      const record = { label: `src-${sources.length + 1}`, width, height };
      sources.push(record);
      return record;
    },
  });
  store = createStore({ outputOpen: false, outputAspect: 16 / 9, themeList: [] });
  slot = document.createElement('div');
  document.body.append(slot);
  screens = createScreens({ store, outputStateFor: (_, s) => ({ forScreen: s }) });
});
afterEach(() => {
  screens.dispose();
  document.body.replaceChildren();
  localStorage.clear();
  bridge.reset();
});

const card = (title) => [...slot.querySelectorAll('.screen-card')].find((c) => c.querySelector('h3').textContent === title);
const buttonIn = (root, text) => [...root.querySelectorAll('button')].find((b) => b.textContent === text);
const status = () => slot.querySelector('.screens-status');

describe('a connected browser source page', () => {
  it('is sent its screen state with no window open, with every change, until it goes', async () => {
    deliver('source:ready', { label: 'src-1' });
    expect(sent).toEqual([['src-1', 'source:state', { forScreen: expect.objectContaining({ shows: 'live' }) }]]);
    sent.length = 0;
    store.set({ live: { kind: 'song' } });
    expect(sent.map(([label, event]) => [label, event])).toEqual([['src-1', 'source:state']]);
    screens.sendVideo({ action: 'pause' });
    expect(sent.at(-1)).toEqual(['src-1', 'source:video', { action: 'pause' }]);
    deliver('source:gone', { label: 'src-1' });
    sent.length = 0;
    store.set({ live: null });
    expect(sent).toEqual([]);
  });

  it('of a screen with an open window gets the same state its own way, and two pages are counted', async () => {
    await screens.start(); // opens out-1
    deliver('output:ready', { label: 'out-1' });
    deliver('source:ready', { label: 'out-1' });
    deliver('source:ready', { label: 'out-1' });
    sent.length = 0;
    store.set({ black: true });
    expect(sent.map(([label, event]) => [label, event])).toEqual([
      ['out-1', 'source:state'],
      ['out-1', 'output:state'],
    ]);
    expect(sent[0][2]).toEqual(sent[1][2]);
    deliver('source:gone', { label: 'out-1' });
    sent.length = 0;
    store.set({ black: false });
    expect(sent.map(([, event]) => event)).toEqual(['source:state', 'output:state']);
  });

  it('ignores labels that are not screens', () => {
    for (const label of ['main', 'id-0', 'src-0', '', null]) deliver('source:ready', { label });
    expect(sent).toEqual([]);
  });
});

describe('a transparent screen', () => {
  const sky = { 7: { id: 7, kind: 'image', name: 'Sky', path: '/m/7.png' } };
  const base = (display) => ({ live: null, black: false, display, media: sky, themes: {}, themeList: [] });
  const colour = { bg: '#112233', bgMode: 'color' };
  const picture = { bg: '#112233', bgMode: 'media', bgMedia: 7, bgFit: 'cover' };
  it.each([
    ['the live colour becomes nothing', colour, { transparent: true }, { kind: 'none' }],
    ['a picture still draws', picture, { transparent: true }, { kind: 'image', url: 'asset:/m/7.png' }],
    ["the screen's own colour still draws", colour, { transparent: true, bgMode: 'color', bgColor: '#00b140' }, { kind: 'color', color: '#00b140' }],
    ['an opaque screen keeps the live colour', colour, {}, { kind: 'color', color: '#112233' }],
  ])('%s', (_, display, settings, background) => {
    const out = outputStateFor(base(display), settings);
    expect(out.background).toMatchObject(background);
    expect(!!out.transparent).toBe(!!settings.transparent);
  });
});

describe('the Screens tab', () => {
  it('shows each screen with its address, the size to give OBS, Copy and New key', async () => {
    screens.activate(slot);
    await flush();
    const screen2 = card('Screen 2');
    expect(screen2.querySelector('.source-address').value).toBe(URL_OF('out-1'));
    expect(screen2.querySelector('.source-size').textContent).toBe('1280×1024');
    expect(card('Stream window').querySelector('.source-address').value).toBe(URL_OF('out-stream'));
    expect(card('Stream window').querySelector('.source-size').textContent).toBe('1920×1080');

    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    buttonIn(screen2, 'Copy').click();
    await flush();
    expect(writeText).toHaveBeenCalledWith(URL_OF('out-1'));
    expect(status().textContent).toBe('The address of Screen 2 is copied.');

    buttonIn(card('Screen 2'), 'New key').click();
    await flush();
    expect(calls).toContainEqual(['new_browser_source_key', { label: 'out-1' }]);
    expect(card('Screen 2').querySelector('.source-address').value).toBe(URL_OF('out-1', 'k2'));
    expect(status().textContent).toMatch(/^Screen 2 has a new address\. The old one no longer works/);
  });

  it('adds a screen that is only a browser source, with its own settings and no window choice', async () => {
    screens.activate(slot);
    await flush();
    buttonIn(slot, 'Add browser source').click();
    await flush();
    expect(calls).toContainEqual(['add_browser_source', { width: 1920, height: 1080 }]);
    const added = card('Browser source 1');
    expect(added.querySelector('.screen-card-hint').textContent).toBe('No window · 1920×1080');
    expect(added.querySelector('.source-address').value).toBe(URL_OF('src-1'));
    expect(added.querySelector('[aria-label="Use this screen"], [aria-label="Use this window"]')).toBeNull();
    added.querySelector('[aria-label="Transparent background of Browser source 1"]').click();
    [...document.querySelectorAll('.select-popup .row')].find((r) => r.textContent.startsWith('Yes')).click();
    expect(JSON.parse(localStorage.getItem('screens'))['source:src-1']).toMatchObject({ transparent: true });
    expect(calls.filter(([c]) => c === 'open_screen' || c === 'open_stream_window')).toEqual([]);
  });

  it('tells of a port in use and takes another one', async () => {
    bridge.handle({
      browser_sources: { port: 7341, listening: false, problem: 'Port 7341 on 127.0.0.1 is in use by another program.', sources: [] },
      set_browser_source_port: ({ port }) => ({ port: port || 40001, listening: true, problem: null, sources: [] }),
    });
    screens.activate(slot);
    await flush();
    expect(slot.querySelector('.source-problem').textContent).toContain('Port 7341 on 127.0.0.1 is in use');
    buttonIn(slot, 'Take another port').click();
    await flush();
    expect(calls).toContainEqual(['set_browser_source_port', { port: 0 }]);
    expect(slot.querySelector('.source-problem')).toBeNull();
    expect(slot.querySelector('.source-port').value).toBe('40001');
    expect(status().textContent).toBe('The browser sources are now on port 40001. Give OBS the new addresses.');
  });
});
