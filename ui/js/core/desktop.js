// Makes a page behave like a desktop window rather than a web page: no browser context menu,
// no zoom, no dragging elements out, no navigating to a dropped file or a clicked link.
import { createDisposables, listen } from './dom.js';
import { getPref, removePref, setPref } from './prefs.js';
import { isTextField } from './focus.js';

const ZOOM_KEYS = new Set(['+', '=', '-', '0']);

/** Installs the desktop behaviour on `doc`; returns the function that removes it. */
export function initDesktopFeel(doc = document) {
  const bag = createDisposables();
  bag.add(
    listen(doc, 'contextmenu', (event) => {
      if (!isTextField(event.target)) event.preventDefault();
    }),
  );
  // File drops reach the program through the shell's own drop events; the web view must
  // never open the file itself.
  for (const type of ['dragstart', 'dragover', 'drop']) {
    bag.add(listen(doc, type, (event) => event.preventDefault()));
  }
  bag.add(
    listen(
      doc,
      'wheel',
      (event) => {
        if (event.ctrlKey) event.preventDefault();
      },
      { passive: false },
    ),
  );
  bag.add(
    listen(doc, 'keydown', (event) => {
      if ((event.ctrlKey || event.metaKey) && ZOOM_KEYS.has(event.key)) event.preventDefault();
    }),
  );
  bag.add(
    listen(doc, 'click', (event) => {
      if (event.target instanceof Element && event.target.closest('a[href]')) event.preventDefault();
    }),
  );
  return () => bag.dispose();
}

// ---- light or dark ---------------------------------------------------------------------
// The console's own look; output windows draw with their theme and are not affected.

const DARK_QUERY = '(prefers-color-scheme: dark)';

export function getThemePref() {
  const value = getPref('theme');
  return value === 'light' || value === 'dark' ? value : 'system';
}

function applyTheme(doc = document) {
  const pref = getThemePref();
  const dark = pref === 'system' ? !!globalThis.matchMedia?.(DARK_QUERY).matches : pref === 'dark';
  doc.documentElement.dataset.theme = dark ? 'dark' : 'light';
}

// Who wants to hear the preference (the console tells the desktop program, whose menu bar and
// dialogs follow it); this module itself knows nothing of the program, so a page without the
// bridge (the component gallery) can use it.
const prefListeners = new Set();
function tellShell() {
  for (const fn of prefListeners) fn(getThemePref());
}

/** Calls fn(pref) now and whenever the preference changes; returns its removal. */
export function onThemePref(fn) {
  prefListeners.add(fn);
  fn(getThemePref());
  return () => prefListeners.delete(fn);
}

export function setThemePref(pref) {
  if (pref === 'light' || pref === 'dark') setPref('theme', pref);
  else removePref('theme');
  applyTheme();
  tellShell();
}

/** Applies the preference and follows the system's appearance while it says "system". */
export function initTheme(doc = document) {
  applyTheme(doc);
  const query = globalThis.matchMedia?.(DARK_QUERY);
  const onChange = () => applyTheme(doc);
  query?.addEventListener?.('change', onChange);
  return () => query?.removeEventListener?.('change', onChange);
}
