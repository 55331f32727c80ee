import { describe, it, expect, vi, beforeAll, afterEach } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const { DEFAULT_DISPLAY, loadDisplay, updateDisplay, TRANSITIONS } = await import('../../../ui/js/live/display-settings.js');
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

describe('loadDisplay', () => {
  it.each([
    ['nothing stored', null, {}],
    ['a partial object', '{"translit":"both","maxLines":4}', { translit: 'both', maxLines: 4 }],
    ['an unknown extra field survives', '{"future":1}', { future: 1 }],
    ['an array', '[1,2]', {}],
    ['text that is not JSON', '{oops', {}],
    ['JSON null', 'null', {}],
  ])('%s', (_, text, over) => {
    if (text != null) localStorage.setItem('display', text);
    expect(loadDisplay()).toEqual({ ...DEFAULT_DISPLAY, ...over });
  });
});

describe('updateDisplay', () => {
  it('merges the patch and stores the whole object', () => {
    const store = createStore({ display: loadDisplay() });
    updateDisplay(store, { translit: 'only' });
    const after = updateDisplay(store, { maxLines: 2 });
    expect(after).toEqual({ ...DEFAULT_DISPLAY, translit: 'only', maxLines: 2 });
    expect(store.get().display).toEqual(after);
    expect(stored()).toEqual(after);
  });

  it('keeps the settings in memory when storage refuses the write', () => {
    const store = createStore({ display: loadDisplay() });
    const refuse = () => {
      throw new DOMException('quota', 'QuotaExceededError');
    };
    vi.stubGlobal('localStorage', { getItem: () => null, setItem: refuse, removeItem: refuse });
    try {
      expect(() => updateDisplay(store, { bg: '#0b1d3a' })).not.toThrow();
    } finally {
      vi.unstubAllGlobals();
    }
    expect(store.get().display.bg).toBe('#0b1d3a');
  });
});
