import { describe, it, expect, vi, beforeAll, afterEach } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const { DEFAULT_DISPLAY, loadDisplay, updateDisplay, TRANSITIONS } = await import('../../../ui/js/live/display-settings.js');
const { createDisplayPanel, createOutputSettings } = await import('../../../ui/js/live/display-panel.js');
const { createStore } = await import('../../../ui/js/core/store.js');
const { initShortcuts } = await import('../../../ui/js/core/shortcuts.js');

beforeAll(() => initShortcuts());
afterEach(() => {
  document.body.replaceChildren();
  localStorage.clear();
});

const stored = () => JSON.parse(localStorage.getItem('display'));

function choose(root, label, text) {
  root.querySelector(`[aria-label="${label}"]`).click();
  const row = [...document.querySelectorAll('.select-popup .row')].find((r) => r.textContent === text);
  if (!row) throw new Error(`no option ${text} in ${label}`);
  row.click();
}

describe('the display panel', () => {
  const themeList = [
    { id: 4, name: 'Worship' },
    { id: 9, name: 'Stage' },
  ];

  it('stores what is chosen, as numbers where the setting is a number', () => {
    const store = createStore({ display: loadDisplay(), themeList, media: {} });
    const panel = createDisplayPanel(store);
    document.body.append(panel.el);
    choose(panel.el, 'Transliteration', 'Original + Latin');
    choose(panel.el, 'Lines per slide', '3 lines');
    choose(panel.el, 'Theme', 'Stage');
    expect(stored()).toMatchObject({ translit: 'both', maxLines: 3, themeId: 9 });
    expect(store.get().display).toMatchObject({ translit: 'both', maxLines: 3, themeId: 9 });
    panel.dispose();
  });

  it('every panel follows the store, and a disposed one stops listening', () => {
    const store = createStore({ display: loadDisplay(), themeList, media: {} });
    const a = createDisplayPanel(store);
    const b = createDisplayPanel(store);
    document.body.append(a.el, b.el);
    const text = (p, label) => p.el.querySelector(`[aria-label="${label}"] .select-text`).textContent;
    // No default theme chosen: the first theme is shown.
    expect(text(b, 'Theme')).toBe('Worship');
    choose(a.el, 'Transliteration', 'Latin only');
    expect(text(b, 'Transliteration')).toBe('Latin only');
    b.dispose();
    updateDisplay(store, { translit: 'off' });
    expect(text(a, 'Transliteration')).toBe('Original only');
    expect(text(b, 'Transliteration')).toBe('Latin only');
    a.dispose();
  });

  it.each([
    ['a colour', { bgMode: 'color', bg: '#0f2a1a' }, 'Colour #0f2a1a'],
    ['a library picture', { bgMode: 'media', bgMedia: 3 }, 'Sunrise'],
    ['a picture no longer in the library', { bgMode: 'media', bgMedia: 99, bg: '#000000' }, 'Colour #000000'],
  ])('the background button names %s', (_, display, label) => {
    const media = { 3: { id: 3, kind: 'image', name: 'Sunrise', path: 'sunrise.jpg', thumb: null } };
    const store = createStore({ display: { ...DEFAULT_DISPLAY, ...display }, themeList, media });
    const panel = createDisplayPanel(store);
    expect(panel.el.querySelector('.display-bg-text').textContent).toBe(label);
    panel.dispose();
  });
});

describe('output settings', () => {
  it('store the background change and its speed', () => {
    const store = createStore({ display: loadDisplay() });
    const settings = createOutputSettings(store);
    document.body.append(settings.el);
    choose(settings.el, 'Background change', 'Instant');
    choose(settings.el, 'Background fade speed', 'Very slow');
    expect(stored()).toMatchObject({ bgTransition: 'none', bgTransitionMs: 1500 });
    settings.dispose();
  });

  it('offer the transitions in their order', () => {
    expect(TRANSITIONS.map((t) => t.value)).toEqual(['none', 'fade', 'slide', 'slideleft', 'slideright', 'zoom']);
  });
});
