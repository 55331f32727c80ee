// Every component is taken down by its dispose(): after create → use → dispose, nothing it
// added is still live (listeners on its elements, the document or the window, timers,
// observers, shortcut handlers) and its element has left the page. Each row first checks
// that the watch did see something live before dispose, so a row cannot pass by accident.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { watchLeaks } from '../leaks.js';

import { handlerCount, initShortcuts, on } from '../../../ui/js/core/shortcuts.js';
import { createListbox } from '../../../ui/js/components/listbox.js';
import { createGrid } from '../../../ui/js/components/grid.js';
import { createSelect } from '../../../ui/js/components/select.js';
import { openPopup } from '../../../ui/js/components/popup.js';
import { openModal } from '../../../ui/js/components/modal.js';
import { createTabs } from '../../../ui/js/components/tabs.js';
import { colorControl, FG_PRESETS } from '../../../ui/js/components/color-control.js';
import { createFontSelect } from '../../../ui/js/components/font-select.js';
import { initSplitter } from '../../../ui/js/components/splitter.js';
import { createLanguageSelect, openLanguagePicker } from '../../../ui/js/components/language-select.js';
import { initDesktopFeel } from '../../../ui/js/core/desktop.js';
import { createStage } from '../../../ui/js/stage/index.js';
import { blankLayer } from '../../../ui/js/stage/index.js';

const counters = { 'shortcut handlers': handlerCount };

function key(target, k) {
  target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
}

function pointer(target, type, pointerId = 1) {
  target.dispatchEvent(new PointerEvent(type, { pointerId, button: 0, clientX: 10, bubbles: true, cancelable: true }));
}

const put = (el) => document.body.appendChild(el);
const words = ['Amazing grace', 'Be thou my vision', 'Come thou fount'];

beforeAll(() => initShortcuts());
afterEach(() => document.body.replaceChildren());

// Each row makes a component in use and answers { el, dispose } (el: what must leave the page).
const COMPONENTS = [
  [
    'a list',
    () => {
      const list = createListbox({ label: 'Songs', renderRow: (row, t) => row.append(t), getLabel: (t) => t });
      put(list.el);
      list.setItems(words);
      key(list.el, 'ArrowDown');
      return list;
    },
  ],
  [
    'a windowed list (scroll listener and resize observer)',
    () => {
      const list = createListbox({ label: 'Verses', rowHeight: 24, renderRow: (row, t) => row.append(t) });
      put(list.el);
      list.setItems(words);
      return list;
    },
  ],
  [
    'a grid',
    () => {
      const grid = createGrid({ label: 'Media', renderCell: (cell, t) => cell.append(t), getLabel: (t) => t });
      put(grid.el);
      grid.setItems(words);
      key(grid.el, 'ArrowRight');
      return grid;
    },
  ],
  [
    'a dropdown with its popup open',
    () => {
      const select = createSelect({ label: 'Version' });
      put(select.el);
      select.setOptions(words.map((w) => ({ value: w, label: w })));
      select.el.click();
      expect(document.querySelector('.select-popup')).not.toBeNull();
      return { el: select.el, dispose: select.dispose, also: () => document.querySelector('.select-popup') };
    },
  ],
  [
    'a dropdown opened and closed again',
    () => {
      const select = createSelect({ label: 'Version', multi: true });
      put(select.el);
      select.setOptions(words.map((w) => ({ value: w, label: w })));
      select.el.click();
      key(document.querySelector('.select-popup .listbox'), 'Escape');
      expect(document.querySelector('.select-popup')).toBeNull();
      return select;
    },
  ],
  [
    'a popup',
    () => {
      const anchor = put(document.createElement('button'));
      const popup = openPopup({ anchor, className: 'menu', onDismiss: () => {} });
      popup.el.append('Rename');
      popup.place();
      return popup;
    },
  ],
  [
    'a modal closed by its button',
    () => {
      openModal({ title: 'Rename', build: (body) => body.append('x'), actions: [{ label: 'Done', onClick: (c) => c() }] });
      const el = document.querySelector('.modal-backdrop');
      return { el, dispose: () => el.querySelector('.modal-actions .btn').click() };
    },
  ],
  [
    'the language picker (a modal holding a list)',
    () => {
      const close = openLanguagePicker({ onPick: () => {}, onCancel: () => {} });
      const el = document.querySelector('.modal-backdrop');
      document.getElementById('lang-search').dispatchEvent(new Event('input'));
      return { el, dispose: close };
    },
  ],
  [
    'a language dropdown',
    () => {
      const select = createLanguageSelect({ label: 'Language', value: 'ml' });
      put(select.el);
      select.el.click();
      return select;
    },
  ],
  [
    'a tab bar',
    () => {
      const tabs = createTabs({ label: 'Media', tabs: [{ id: 'a', label: 'Pictures' }, { id: 'b', label: 'Videos' }] });
      put(tabs.el);
      key(tabs.el, 'ArrowRight');
      return tabs;
    },
  ],
  [
    'a colour control',
    () => {
      let value = '#ffffff';
      const control = colorControl(FG_PRESETS, 'Text colour', () => value, (v) => (value = v));
      put(control.el);
      return control;
    },
  ],
  [
    'a font picker with its popup open',
    () => {
      const picker = createFontSelect({ label: 'Font', installedFonts: () => Promise.resolve([]), inherit: true });
      put(picker.el);
      picker.el.querySelector('.select-btn').click();
      return { el: picker.el, dispose: picker.dispose, also: () => document.querySelector('.select-popup') };
    },
  ],
];

describe.each(COMPONENTS)('%s', (_, make) => {
  it('leaves nothing behind after dispose()', () => {
    const watch = watchLeaks({ counters });
    const component = make();
    expect(watch.leaks()).not.toEqual([]);
    component.dispose();
    expect(component.el.isConnected).toBe(false);
    if (component.also) expect(component.also()).toBeNull();
    watch.assertNone();
  });
});

describe('dispose() of a dropdown with its popup open', () => {
  it('removes the popup and does not steal the focus', () => {
    const other = put(document.createElement('input'));
    const select = createSelect({ label: 'Version' });
    put(select.el);
    select.setOptions([{ value: 'a', label: 'A' }]);
    select.el.click();
    other.focus();
    select.dispose();
    expect(document.querySelector('.select-popup')).toBeNull();
    expect(document.activeElement).toBe(other);
  });
});

describe('initSplitter', () => {
  function make() {
    const container = put(document.createElement('div'));
    const handle = document.createElement('div');
    container.append(document.createElement('div'), handle, document.createElement('div'));
    const splitter = initSplitter(handle, { container, variable: '--w', min: 100, max: 600, measure: () => 300 });
    return { handle, splitter };
  }

  it('listens for moves only while a drag is under way', () => {
    const { handle, splitter } = make();
    const watch = watchLeaks();
    pointer(handle, 'pointerdown');
    expect(watch.leaks().join('\n')).toMatch(/pointermove[\s\S]*pointerup[\s\S]*pointercancel/);
    pointer(handle, 'pointerup');
    expect(watch.leaks()).toEqual([]);
    watch.stop();
    splitter.dispose();
  });

  it.each([
    ['at rest', false],
    ['in the middle of a drag', true],
  ])('dispose() %s removes every listener and leaves the bar in the page', (_, dragging) => {
    const watch = watchLeaks();
    const { handle, splitter } = make();
    if (dragging) pointer(handle, 'pointerdown');
    expect(watch.leaks()).not.toEqual([]);
    splitter.dispose();
    expect(handle.isConnected).toBe(true);
    expect(handle.classList.contains('dragging')).toBe(false);
    watch.assertNone();
  });
});

describe('initDesktopFeel', () => {
  it('returns the undo of every document listener it adds', () => {
    const watch = watchLeaks();
    const undo = initDesktopFeel();
    expect(watch.leaks()).toHaveLength(7);
    undo();
    watch.assertNone();
  });
});

describe('initShortcuts', () => {
  it('installs its key listener once; only the first caller can remove it', () => {
    // The page's own installation (beforeAll) is in place: later calls add nothing.
    const watch = watchLeaks();
    const later = initShortcuts();
    later();
    expect(watch.leaks()).toEqual([]);
    watch.stop();
    const handler = vi.fn(() => true);
    const undo = on('escape', handler);
    key(document.body, 'Escape');
    expect(handler).toHaveBeenCalledTimes(1);
    undo();
  });
});

describe('createStage', () => {
  const clockTheme = { layers: [blankLayer('c1', 'clock', { x: 0, y: 0, w: 50, h: 20, size: 10 })] };
  const slide = { theme: clockTheme, columns: [{ ref: 'Ps 23:1', lines: [{ text: 'The Lord is my shepherd', lang: 'en' }] }], info: {} };
  const countdown = { widget: { type: 'timer', mode: 'down', running: true, endsAt: Date.now() + 600_000 } };
  const videoItem = { ...slide, background: { kind: 'video', url: '/media/intro.webm', once: true, mediaId: 7 } };

  function makeStage(onVideo = () => {}) {
    const stageEl = put(document.createElement('div'));
    const content = document.createElement('div');
    stageEl.append(content);
    const stage = createStage(stageEl, content, null, { onVideo });
    return { stageEl, stage };
  }

  it.each([
    ['a clock layer', slide, /timeout/],
    ['a running countdown', countdown, /timeout/],
    ['a video item', videoItem, /<video.bg-media> timeupdate/],
  ])('with %s on screen, dispose() removes its document listeners, ticks and videos', (_, state, live) => {
    const watch = watchLeaks({ counters });
    const { stageEl, stage } = makeStage();
    stage.render(state, { animate: true });
    const before = watch.leaks().join('\n');
    expect(before).toMatch(/document visibilitychange/);
    expect(before).toMatch(live);
    stage.dispose();
    expect(stageEl.children).toHaveLength(0);
    watch.assertNone();
  });

  it('stops a video item on dispose and reports it gone, even after the stage left the page', () => {
    const reports = [];
    const { stageEl, stage } = makeStage((r) => reports.push(r));
    stage.render(videoItem);
    const video = stageEl.querySelector('video');
    stageEl.remove();
    stage.dispose();
    expect(video.paused).toBe(true);
    expect(video.hasAttribute('src')).toBe(false);
    expect(reports.at(-1)).toEqual({ gone: true });
  });

  it('draws nothing and starts nothing once disposed', () => {
    const { stageEl, stage } = makeStage();
    stage.dispose();
    const watch = watchLeaks();
    stage.render(slide);
    stage.refit();
    stage.control({ type: 'toggle' });
    expect(stageEl.children).toHaveLength(0);
    watch.assertNone();
  });
});
