// Makes a page behave like a desktop window rather than a web page: no browser context menu,
// no zoom, no dragging elements out, no navigating to a dropped file or a clicked link.
import { createDisposables, listen } from './dom.js';

const ZOOM_KEYS = new Set(['+', '=', '-', '0']);

function isTextField(target) {
  if (!(target instanceof Element)) return false;
  return target.closest('input, textarea') !== null;
}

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
