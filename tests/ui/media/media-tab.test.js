// The Media tab and the two pickers under happy-dom, against a stand-in bridge that keeps a
// small library in memory.
import { describe, it, expect, vi, beforeAll, afterEach, beforeEach } from 'vitest';
import { watchLeaks } from '../leaks.js';

import { bridge } from '../fake-api.js';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const library = [];
const { calls } = bridge;
bridge.handle({
  list_media: () => library.map((m) => ({ ...m })),
  media_usage: () => ({ events: 2, items: 1 }),
  delete_media: ({ id }) => {
    library.splice(library.findIndex((m) => m.id === id), 1);
  },
  rename_media: ({ id, name }) => {
    if (!name.trim()) throw 'Give it a name.';
    library.find((m) => m.id === id).name = name.trim();
  },
});

const { createStore } = await import('../../../ui/js/core/store.js');
const { loadMedia } = await import('../../../ui/js/media/media.js');
const { createMediaView, usageText } = await import('../../../ui/js/media/media-tab.js');
const { openMediaPicker } = await import('../../../ui/js/media/media-picker.js');
const { openBackgroundPicker } = await import('../../../ui/js/live/background-picker.js');
const { initShortcuts, handlerCount } = await import('../../../ui/js/core/shortcuts.js');

const FILES = [
  { id: 3, kind: 'image', name: 'Cross', bytes: 2048, path: '/m/3.png', thumb: '/m/3-thumb.jpg', last_used: null },
  { id: 2, kind: 'audio', name: 'Hymn', bytes: 4096, path: '/m/2.mp3', thumb: null, last_used: null },
  { id: 1, kind: 'video', name: 'Waves', bytes: 5242880, path: '/m/1.mp4', thumb: '/m/1-thumb.jpg', last_used: null },
];

let store;
beforeAll(() => initShortcuts());
beforeEach(async () => {
  library.splice(0, library.length, ...FILES.map((m) => ({ ...m })));
  calls.length = 0;
  store = createStore({ tab: 'media', media: {}, mediaList: [], display: { bgMode: 'media', bgMedia: 3, bg: '#000000' }, themeList: [], themes: {} });
  await loadMedia(store);
});
afterEach(() => {
  document.body.replaceChildren();
  localStorage.clear();
});

const flush = () => new Promise((r) => setTimeout(r, 0));
const key = (el, k) => el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
const button = (root, name) =>
  [...root.querySelectorAll('button')].find((b) => [b.textContent, b.getAttribute('aria-label'), b.querySelector('.tab-label')?.textContent].includes(name));
const dialogs = () => [...document.querySelectorAll('[role="dialog"]')];

describe('usageText', () => {
  it.each([
    [{ events: 0, items: 0 }, false, ''],
    [{ events: 1, items: 0 }, false, ' It is used by 1 event'],
    [{ events: 2, items: 1 }, false, ' It is used by 2 events and 1 run-sheet item'],
    [{ events: 0, items: 3 }, true, ' It is used by 3 run-sheet items and the default background'],
    [{ events: 0, items: 0 }, true, ' It is used by the default background'],
  ])('%j, default %s', (usage, isDefault, text) => expect(usageText(usage, isDefault)).toBe(text));
});

describe('the Media tab', () => {
  function make() {
    const slot = document.body.appendChild(document.createElement('section'));
    const view = createMediaView({ store, slot });
    view.activate();
    return { view, slot };
  }
  const select = (slot, name) => [...slot.querySelectorAll('.media-list .row')].find((r) => r.textContent.includes(name)).click();

  it('counts each kind, filters by tab, remembers the tab and says when one is empty', () => {
    const { slot, view } = make();
    expect([...slot.querySelectorAll('.tab')].map((t) => t.textContent)).toEqual(['All3', 'Images1', 'Videos1', 'Audio1']);
    button(slot, 'Videos').click();
    expect(localStorage.getItem('mediaTab')).toBe('video');
    expect([...slot.querySelectorAll('.media-list .row .media-name')].map((n) => n.textContent)).toEqual(['Waves']);
    library.splice(0, library.length, FILES[0]);
    return loadMedia(store).then(() => {
      expect(slot.querySelector('.media-empty').textContent).toBe('No videos yet. Import some, or drop files here.');
      expect(slot.querySelector('.media-empty').hidden).toBe(false);
      view.dispose();
    });
  });

  it('builds the preview only while the tab is shown, and unloads a video when it goes', () => {
    const { slot, view } = make();
    select(slot, 'Waves');
    const video = slot.querySelector('.media-preview video');
    expect(video.getAttribute('src') ?? video.src).toContain('/m/1.mp4');
    expect(video.muted && video.loop).toBe(true);
    expect(slot.querySelector('.media-preview-meta').textContent).toBe('Video · 5.0 MB');
    store.set({ tab: 'songs' });
    expect(slot.querySelector('.media-preview video')).toBeNull();
    expect(video.hasAttribute('src')).toBe(false);
    view.activate();
    expect(slot.querySelector('.media-preview video')).not.toBeNull();
    select(slot, 'Hymn');
    expect(slot.querySelector('.media-preview .player')).not.toBeNull();
    view.dispose();
  });

  it('Backspace does not delete; Delete asks with the uses, and the default background becomes a colour', async () => {
    const { slot, view } = make();
    select(slot, 'Cross');
    const list = slot.querySelector('.media-list');
    key(list, 'Backspace');
    await flush();
    expect(dialogs()).toHaveLength(0);
    key(list, 'Delete');
    await vi.waitFor(() => expect(dialogs()).toHaveLength(1));
    expect(dialogs()[0].querySelector('.media-delete-text').textContent).toBe(
      'Delete Cross from the library? It is used by 2 events and 1 run-sheet item and the default background. A background goes back to its default, and a run-sheet item that plays this file shows as missing.',
    );
    button(dialogs()[0], 'Delete').click();
    await vi.waitFor(() => expect(store.get().mediaList).toHaveLength(2));
    expect(store.get().display).toMatchObject({ bgMode: 'color', bgMedia: null });
    // The selection moves on to the next file.
    expect(slot.querySelector('.media-list [aria-selected="true"] .media-name').textContent).toBe('Hymn');
    view.dispose();
  });

  it('rename shows the error in its dialog and keeps the file chosen', async () => {
    const { slot, view } = make();
    select(slot, 'Waves');
    button(slot, 'Rename').click();
    const dialog = dialogs()[0];
    expect(dialog.getAttribute('aria-label')).toBe('Rename video');
    const field = dialog.querySelector('input');
    field.value = ' ';
    button(dialog, 'Rename').click();
    await vi.waitFor(() => expect(dialog.querySelector('.form-error').textContent).toBe('Give it a name.'));
    field.value = 'Ocean';
    button(dialog, 'Rename').click();
    await vi.waitFor(() => expect(dialogs()).toHaveLength(0));
    expect(slot.querySelector('.media-list [aria-selected="true"] .media-name').textContent).toBe('Ocean');
    view.dispose();
  });

  it('leaves nothing behind after dispose()', () => {
    const watch = watchLeaks({ counters: { 'shortcut handlers': handlerCount } });
    const { slot, view } = make();
    select(slot, 'Hymn');
    expect(watch.leaks()).not.toEqual([]);
    view.dispose();
    expect(slot.children).toHaveLength(0);
    watch.assertNone();
  });
});

describe('the media picker', () => {
  it('offers the files of its kind, asks for a choice, and keeps an error of onPick in the dialog', async () => {
    const watch = watchLeaks({ counters: { 'shortcut handlers': handlerCount } });
    const onPick = vi.fn(async () => {
      throw 'That item is gone.';
    });
    const close = openMediaPicker({ store, kind: 'audio', title: 'Choose audio', confirmLabel: 'Use', selectedId: 2, onPick });
    const dialog = dialogs()[0];
    expect([...dialog.querySelectorAll('.row .media-name')].map((n) => n.textContent)).toEqual(['Hymn']);
    button(dialog, 'Use').click();
    await vi.waitFor(() => expect(dialog.querySelector('.form-error').textContent).toBe('That item is gone.'));
    expect(onPick).toHaveBeenCalledWith(expect.objectContaining({ id: 2 }));
    expect(dialogs()).toHaveLength(1);
    close();
    watch.assertNone();
  });

  it('says the library has none of the kind, and what to do', () => {
    library.splice(0);
    return loadMedia(store).then(() => {
      const close = openMediaPicker({ store, kind: 'video', title: 'Choose a video', onPick: () => {} });
      const dialog = dialogs()[0];
      expect(dialog.querySelector('.media-empty').textContent).toBe('The library has no videos yet. Use Import, or drop files here.');
      button(dialog, 'Choose').click();
      expect(dialog.querySelector('.form-error').textContent).toBe('Choose a video, or import one.');
      close();
    });
  });
});

describe('the background picker', () => {
  const tabs = (dialog) => [...dialog.querySelectorAll('.tab')].map((t) => [t.textContent, t.getAttribute('aria-selected')]);

  it.each([
    ['inherit with a label', { mode: 'inherit' }, 'Same as the event', [['Same as the event', 'true'], ['Colour', 'false'], ['Image / video', 'false']]],
    ['inherit without a label opens on Colour', { mode: 'inherit' }, null, [['Colour', 'true'], ['Image / video', 'false']]],
    ['a picture', { mode: 'media', media_id: 3 }, null, [['Colour', 'false'], ['Image / video', 'true']]],
  ])('%s', (_, current, inheritLabel, expected) => {
    const close = openBackgroundPicker({ store, title: 'Background', current, inheritLabel, onPick: () => {} });
    expect(tabs(dialogs()[0])).toEqual(expected);
    close();
  });

  it('lists only pictures and videos, shows an unknown darkening as None, and applies the stored shape', async () => {
    const watch = watchLeaks({ counters: { 'shortcut handlers': handlerCount } });
    const onPick = vi.fn();
    openBackgroundPicker({ store, title: 'Background', current: { mode: 'media', media_id: 1, dim: 30, fit: 'contain', text: '#ffe066' }, onPick });
    const dialog = dialogs()[0];
    expect([...dialog.querySelectorAll('.media-picker-list .row .media-name')].map((n) => n.textContent)).toEqual(['Cross', 'Waves']);
    expect(dialog.querySelector('[aria-label="Darken (keeps text readable)"]').textContent).toBe('None');
    expect(dialog.querySelector('[aria-label="Fit"]').textContent).toBe('Fit inside (no crop)');
    expect(dialog.querySelector('.bg-preview-text').style.color).toBe('#ffe066');
    button(dialog, 'Apply').click();
    await vi.waitFor(() => expect(dialogs()).toHaveLength(0));
    expect(onPick).toHaveBeenCalledWith({ mode: 'media', color: null, media_id: 1, dim: 0, text: '#ffe066', fit: 'contain' });
    expect(calls).toContainEqual(['touch_media', { id: 1 }]);
    await flush();
    watch.assertNone();
  });

  it('applies a colour with the text colour unchanged', async () => {
    const onPick = vi.fn();
    openBackgroundPicker({ store, title: 'Background', current: { mode: 'color', color: '#112233', text: null }, onPick });
    const dialog = dialogs()[0];
    button(dialog, 'Background colour: Navy').click();
    button(dialog, 'Apply').click();
    await vi.waitFor(() => expect(onPick).toHaveBeenCalledWith({ mode: 'color', color: '#0b1d3a', media_id: null, dim: 0, text: null, fit: null }));
    expect(calls.map((c) => c[0])).not.toContain('touch_media');
  });
});
