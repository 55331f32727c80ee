import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const { invoke } = await import('../../../ui/js/core/api.js');
const { createStore } = await import('../../../ui/js/core/store.js');
const { DEFAULT_DISPLAY } = await import('../../../ui/js/live/display-settings.js');
const { mergeLanguageStyle, fontLanguages, SAME_AS_THEME } = await import('../../../ui/js/settings/text-styles.js');
const { RESET_KEYS, resetSettings, resetThemes } = await import('../../../ui/js/settings/reset.js');
const { getThemePref, setThemePref, initTheme, onThemePref } = await import('../../../ui/js/core/desktop.js');
const updates = await import('../../../ui/js/settings/updates.js');

describe('per-language text styles', () => {
  it.each([
    ['adds a field to a new language', {}, 'ml', { scale: 120 }, { ml: { scale: 120 } }],
    ['merges into an existing style', { ml: { font: 'Manjari' } }, 'ml', { weight: 700 }, { ml: { font: 'Manjari', weight: 700 } }],
    ['drops "Same as theme"', { ml: { font: 'Manjari', weight: 700 } }, 'ml', { font: SAME_AS_THEME }, { ml: { weight: 700 } }],
    ['drops an empty choice', { ml: { font: 'Manjari', weight: 700 } }, 'ml', { weight: '' }, { ml: { font: 'Manjari' } }],
    ['drops scale 100', { ml: { scale: 120, line_height: 1.5 } }, 'ml', { scale: 100 }, { ml: { line_height: 1.5 } }],
    ['removes a language with nothing left', { ml: { scale: 120 }, ta: { weight: 500 } }, 'ml', { scale: '100' }, { ta: { weight: 500 } }],
    ['leaves other languages alone', { ta: { font: 'Latha' } }, 'ml', { font: SAME_AS_THEME }, { ta: { font: 'Latha' } }],
  ])('%s', (_, map, lang, patch, expected) => {
    const before = structuredClone(map);
    expect(mergeLanguageStyle(map, lang, patch)).toEqual(expected);
    expect(map).toEqual(before);
  });

  it('lists languages by primary code, lower case, first appearance, no repeats', () => {
    expect(fontLanguages(['en', 'ml'], ['ta-IN', 'EN-gb'], ['gu'], ['ml', 'kn'])).toEqual(['en', 'ml', 'ta', 'gu', 'kn']);
    expect(fontLanguages(null, [''], undefined)).toEqual([]);
  });
});

function freshStore() {
  return createStore({
    display: { ...DEFAULT_DISPLAY, bgDim: 40, langFonts: { ml: { scale: 120 } } },
    autoLive: false,
    showChords: true,
    settingsOpen: true,
    timerOpen: true,
  });
}

describe('reset settings', () => {
  beforeEach(() => {
    localStorage.clear();
    document.documentElement.removeAttribute('style');
  });

  it('clears exactly the listed keys and keeps key changes and anything else', () => {
    for (const key of RESET_KEYS) localStorage.setItem(key, 'x');
    localStorage.setItem('transpose', '{"12":3}');
    localStorage.setItem('bibleVersions', '["web"]');
    const store = freshStore();
    resetSettings(store);
    for (const key of RESET_KEYS) expect(localStorage.getItem(key), key).toBeNull();
    expect(localStorage.getItem('transpose')).toBe('{"12":3}');
    expect(localStorage.getItem('bibleVersions')).toBe('["web"]');
  });

  it('puts the store, the size variables and the look back to the start', () => {
    const root = document.documentElement;
    root.style.setProperty('--w-list', '400px');
    root.style.setProperty('--h-events', '300px');
    root.style.setProperty('--accent-test', 'red');
    localStorage.setItem('theme', 'dark');
    const store = freshStore();
    resetSettings(store);
    const state = store.get();
    expect(state.display).toEqual({ ...DEFAULT_DISPLAY });
    expect([state.autoLive, state.showChords, state.settingsOpen, state.timerOpen]).toEqual([true, false, false, false]);
    expect(root.style.getPropertyValue('--w-list')).toBe('');
    expect(root.style.getPropertyValue('--h-events')).toBe('');
    expect(root.style.getPropertyValue('--accent-test')).toBe('red');
    expect(getThemePref()).toBe('system');
  });

  it('still resets the store when storage refuses every call', () => {
    const spy = vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(() => {
      throw new DOMException('blocked', 'SecurityError');
    });
    try {
      const store = freshStore();
      expect(() => resetSettings(store)).not.toThrow();
      expect(store.get().autoLive).toBe(true);
      expect(store.get().display.langFonts).toEqual({});
    } finally {
      spy.mockRestore();
    }
  });

  it('reset themes empties the default-theme choice and reloads the list', async () => {
    const calls = [];
    invoke.mockImplementation(async (cmd) => {
      calls.push(cmd);
      return cmd === 'list_themes' ? [{ id: 1, name: 'Default', theme: {} }] : null;
    });
    const store = createStore({ display: { ...DEFAULT_DISPLAY, themeId: 7 } });
    await resetThemes(store);
    expect(calls).toEqual(['reset_themes', 'list_themes']);
    expect(store.get().display.themeId).toBeNull();
    expect(store.get().themeList.map((t) => t.id)).toEqual([1]);
  });
});

describe('light and dark', () => {
  let dark;
  let listeners;
  beforeEach(() => {
    localStorage.clear();
    dark = false;
    listeners = new Set();
    globalThis.matchMedia = () => ({
      get matches() {
        return dark;
      },
      addEventListener: (_, fn) => listeners.add(fn),
      removeEventListener: (_, fn) => listeners.delete(fn),
    });
  });

  it.each([
    ['light', 'light', 'light', 'light'],
    ['dark', 'dark', 'dark', 'dark'],
    ['system', 'system', 'light', 'dark'],
    ['anything else counts as system', 'purple', 'light', 'dark'],
  ])('%s', (_, pref, whenSystemLight, whenSystemDark) => {
    const stop = initTheme();
    const heard = [];
    const stopHearing = onThemePref((chosen) => heard.push(chosen));
    setThemePref(pref);
    expect(getThemePref()).toBe(pref === 'light' || pref === 'dark' ? pref : 'system');
    expect(localStorage.getItem('theme')).toBe(pref === 'light' || pref === 'dark' ? pref : null);
    expect(document.documentElement.dataset.theme).toBe(whenSystemLight);
    // The desktop program's menu bar and dialogs are told the choice (not the look it gives,
    // or "system" could never undo a forced dark).
    expect(heard.at(-1)).toBe(getThemePref());
    stopHearing();
    dark = true;
    for (const fn of listeners) fn();
    expect(document.documentElement.dataset.theme).toBe(whenSystemDark);
    stop();
    expect(listeners.size).toBe(0);
  });
});

describe('update check', () => {
  const HOST = 'candlewick.app';
  it.each([
    ['https://candlewick.app/download/1.2.0.dmg', true],
    ['https://www.candlewick.app/releases?v=1', true],
    ['https://candlewick.app', true],
    ['https://candlewick.app#notes', true],
    ['http://candlewick.app/x', false],
    ['HTTPS://candlewick.app/x', false],
    ['https://evil.example/candlewick.app', false],
    ['https://candlewick.app.evil.example/', false],
    ['https://ww.candlewick.app/', false],
    ['https://candlewick.app:8443/', false],
    ['https://user@candlewick.app/', false],
    ['https://candlewick.app/a@b', false],
    ['https://candlewick.app/a b', false],
    ['https://candlewick.app/é', false],
    ['https://candlewick.app/\t', false],
    [`https://candlewick.app/${'a'.repeat(500 - 23)}`, true],
    [`https://candlewick.app/${'a'.repeat(501 - 23)}`, false],
    [null, false],
  ])('allowed link %s → %s', (url, allowed) => {
    expect(updates.isAllowedLink(url, HOST)).toBe(allowed);
  });

  const NOW = 1_800_000_000_000;
  const HOUR = 3_600_000;
  it.each([
    ['never checked', undefined, true, true],
    ['23 hours ago', NOW - 23 * HOUR, true, false],
    ['exactly a day ago', NOW - 24 * HOUR, true, false],
    ['25 hours ago', NOW - 25 * HOUR, true, true],
    ['25 hours ago but switched off', NOW - 25 * HOUR, false, false],
    ['an unreadable time', 'garbage', true, true],
  ])('start-up check due when %s', (_, last, on, due) => {
    expect(updates.isCheckDue(NOW, last, on)).toBe(due);
  });

  const status = (newer, version = '9.9.9') => ({ current: '0.1.0', newer, version, released: '', notes: '', download: null, page: null });

  describe('checks against the backend', () => {
    beforeEach(() => {
      localStorage.clear();
      invoke.mockReset();
    });

    it.each([
      ['a newer version', status(true), 'newer', true],
      ['the same version', status(false, '0.1.0'), 'current', false],
      ['no update file', null, 'none', false],
    ])('%s', async (_, answer, state, marked) => {
      localStorage.setItem('updateInfo', JSON.stringify(status(true, '0.5.0')));
      invoke.mockImplementation(async (cmd) => (cmd === 'check_for_updates' ? answer : '0.1.0'));
      const store = createStore({ update: status(true, '0.5.0') });
      const result = await updates.checkForUpdates(store, () => NOW);
      expect(result.state).toBe(state);
      expect(localStorage.getItem('lastUpdateCheck')).toBe(String(NOW));
      expect(store.get().update).toEqual(marked ? answer : null);
      expect(localStorage.getItem('updateInfo')).toBe(marked ? JSON.stringify(answer) : '');
    });

    it('an unreachable site leaves the last check time alone and takes the old note down', async () => {
      localStorage.setItem('lastUpdateCheck', '123');
      const known = status(true, '0.5.0');
      localStorage.setItem('updateInfo', JSON.stringify(known));
      invoke.mockRejectedValue('Could not reach candlewick.app.');
      const store = createStore({ update: known });
      const result = await updates.checkForUpdates(store, () => NOW);
      expect(result.state).toBe('offline');
      expect(localStorage.getItem('lastUpdateCheck')).toBe('123');
      expect(store.get().update).toBeNull();
      expect(localStorage.getItem('updateInfo')).toBe('');
    });

    it.each([
      ['checks once a day', NOW - 25 * HOUR, '1', 1],
      ['not twice in a day', NOW - 23 * HOUR, '1', 0],
      ['not when switched off', NOW - 25 * HOUR, '0', 0],
    ])('start-up %s', async (_, last, on, checks) => {
      localStorage.setItem('lastUpdateCheck', String(last));
      localStorage.setItem('updateCheck', on);
      invoke.mockImplementation(async (cmd) => (cmd === 'check_for_updates' ? status(true) : '0.1.0'));
      await updates.startUpdates(createStore({ update: null }), () => NOW);
      expect(invoke.mock.calls.filter(([cmd]) => cmd === 'check_for_updates')).toHaveLength(checks);
    });

    it.each([
      ['a note from this version is shown at once', JSON.stringify(status(true, '0.5.0')), '0.1.0', '0.5.0'],
      ['a note left by an older version is ignored', JSON.stringify({ ...status(true, '0.5.0'), current: '0.0.9' }), '0.1.0', null],
      ['an unreadable note is ignored', '{not json', '0.1.0', null],
    ])('%s', async (_, note, running, shown) => {
      localStorage.setItem('lastUpdateCheck', String(NOW));
      localStorage.setItem('updateInfo', note);
      invoke.mockImplementation(async (cmd) => (cmd === 'get_app_version' ? running : null));
      const store = createStore({ update: null });
      await updates.startUpdates(store, () => NOW);
      expect(store.get().update?.version ?? null).toBe(shown);
    });

    it('a failed start-up check stays quiet', async () => {
      invoke.mockImplementation(async (cmd) => {
        if (cmd === 'check_for_updates') throw 'Could not reach candlewick.app.';
        return '0.1.0';
      });
      await expect(updates.startUpdates(createStore({ update: null }), () => NOW)).resolves.toMatchObject({ state: 'offline' });
    });
  });

  it('the automatic check setting', () => {
    localStorage.clear();
    expect(updates.autoCheckOn()).toBe(true);
    updates.setAutoCheck(false);
    expect(updates.autoCheckOn()).toBe(false);
    updates.setAutoCheck(true);
    expect(updates.autoCheckOn()).toBe(true);
  });
});
