import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

import { invoke } from '../../../ui/js/core/api.js';
import { bridge } from '../fake-api.js';
import { initShortcuts } from '../../../ui/js/core/shortcuts.js';
import { createStore } from '../../../ui/js/core/store.js';
import { downloadRows, openBibleDownloads, refreshVersions } from '../../../ui/js/bible/bible-library.js';

const emit = bridge.fire; // the bridge's events, delivered by the test
const WEB = { id: 'web', name: 'World English Bible', abbr: 'WEB', lang: 'en', removable: false, revision: 1 };
const TA = { id: 'ta', name: 'Tamil Bible', abbr: 'TAM', lang: 'ta', removable: true, revision: 1 };

describe('downloadRows', () => {
  it.each([
    ['installed first, then the rest of the catalogue', [WEB], [{ ...TA }, { ...WEB }], [['web', true, false], ['ta', false, false]]],
    ['an update when the catalogue has a higher revision', [TA], [{ ...TA, revision: 2 }], [['ta', true, true]]],
    ['no update for the same or a lower revision', [{ ...TA, revision: 3 }], [{ ...TA, revision: 2 }], [['ta', true, false]]],
    ['installed ones stay when the catalogue is unreachable', [WEB, TA], [], [['web', true, false], ['ta', true, false]]],
  ])('%s', (_, installed, remote, expected) => {
    expect(downloadRows(installed, remote).map((r) => [r.id, r.installed, r.update])).toEqual(expected);
  });
});

describe('the Bibles dialog', () => {
  let store;
  let close;
  let finishDownload;
  beforeEach(() => {
    initShortcuts();
    store = createStore({ bibleVersions: [WEB] });
    invoke.mockReset();
    invoke.mockImplementation(async (cmd) => {
      if (cmd === 'remote_bibles') return [WEB, TA];
      if (cmd === 'download_bible') return new Promise((resolve) => (finishDownload = resolve));
      if (cmd === 'bible_versions') return [WEB, TA];
      throw `unexpected ${cmd}`;
    });
  });
  afterEach(() => {
    close?.();
    document.body.replaceChildren();
  });

  const states = () => [...document.querySelectorAll('.bible-state')].map((s) => s.textContent);
  const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent === text && !b.hidden);

  it('lists the catalogue, shows progress while downloading, and installs into the shared list', async () => {
    close = openBibleDownloads(store);
    await vi.waitFor(() => expect(states()).toEqual(['Built in', 'Not downloaded']));
    expect(button('Remove')).toBeUndefined(); // a built-in Bible cannot be removed
    expect(button('Download')).toBeUndefined(); // nor downloaded again

    const rows = document.querySelectorAll('.bible-downloads [role="option"]');
    rows[1].dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    rows[1].dispatchEvent(new MouseEvent('click', { bubbles: true }));
    await vi.waitFor(() => expect(button('Download')).toBeDefined());
    const heard = vi.fn();
    store.subscribe((_, keys) => keys.includes('bibleVersions') && heard());
    button('Download').click();
    await vi.waitFor(() => expect(states()[1]).toBe('Starting'));
    expect(button('Download').disabled).toBe(true);
    emit('bible:progress', { id: 'ta', done: 3 * 1048576, total: 0 });
    expect(states()[1]).toBe('Downloading 3.0 MB');
    emit('bible:progress', { id: 'ta', done: 75, total: 100 });
    expect(states()[1]).toBe('Downloading 75%');
    emit('bible:progress', { id: 'other', done: 1, total: 100 }); // another id is not this row's
    expect(states()[1]).toBe('Downloading 75%');

    finishDownload(null);
    await vi.waitFor(() => expect(states()).toEqual(['Built in', 'Downloaded']));
    expect(store.get().bibleVersions.map((v) => v.id)).toEqual(['web', 'ta']);
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it('says so when the online list cannot be reached and still lists installed Bibles', async () => {
    invoke.mockImplementation(async (cmd) => {
      if (cmd === 'remote_bibles') throw 'network down';
      throw `unexpected ${cmd}`;
    });
    close = openBibleDownloads(store);
    await vi.waitFor(() =>
      expect(document.getElementById('bibles-status').textContent).toBe('Could not reach the online list. Downloaded Bibles still work.'),
    );
    expect(states()).toEqual(['Built in']);
  });

  it('stops listening for progress when closed', async () => {
    close = openBibleDownloads(store);
    expect(bridge.listening('bible:progress') > 0).toBe(true);
    close();
    close = null;
    expect(bridge.listening('bible:progress') > 0).toBe(false);
  });
});

describe('refreshVersions', () => {
  it('puts a fresh list in the store, leaving the old one as it was, and tells the pickers', async () => {
    invoke.mockReset();
    invoke.mockResolvedValue([TA]);
    const old = [WEB];
    const store = createStore({ bibleVersions: old });
    const heard = vi.fn();
    store.subscribe((_, keys) => keys.includes('bibleVersions') && heard());
    const fresh = await refreshVersions(store);
    expect(fresh).toEqual([TA]);
    expect(store.get().bibleVersions).toBe(fresh);
    expect(old).toEqual([WEB]);
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it('counts an answer that is not a list as no Bible at all', async () => {
    invoke.mockReset();
    invoke.mockResolvedValue(null);
    const store = createStore({ bibleVersions: [WEB] });
    expect(await refreshVersions(store)).toEqual([]);
    expect(store.get().bibleVersions).toEqual([]);
  });
});
