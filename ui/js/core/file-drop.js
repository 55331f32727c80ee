// The stack of handlers that files dropped on the page go to: the newest open place that
// takes files (a dialog, then the tab under it) gets them first, and a handler that does
// not want them passes them on.
import { onFileDrop } from './api.js';
import { listen } from './dom.js';

// Handlers for dropped files, newest last. Changed by pushDropHandler and its removal.
const dropHandlers = [];
// Whether initFileDrop has hooked up the shell's drops (it does so once per page).
let dropReady = false;

/** Adds `fn(paths)`: it takes the paths, or returns false to pass them on. Returns its removal. */
export function pushDropHandler(fn) {
  const entry = { fn };
  dropHandlers.push(entry);
  return () => {
    const i = dropHandlers.indexOf(entry);
    if (i >= 0) dropHandlers.splice(i, 1);
    if (dropHandlers.length === 0) document.body?.classList.remove('dragging-files');
  };
}

/** Gives dropped paths to the handlers, newest first; true when one took them. */
export function dispatchDrop(paths) {
  for (const { fn } of [...dropHandlers].reverse()) {
    if (fn(paths) !== false) return true;
  }
  return false;
}

function carriesFiles(e) {
  return [...(e.dataTransfer?.types ?? [])].some((t) => t === 'Files' || t === 'text/uri-list');
}

export function initFileDrop() {
  if (dropReady) return;
  dropReady = true;
  const setDragging = (on) => document.body.classList.toggle('dragging-files', on && dropHandlers.length > 0);
  // Without cancelling dragover the page gets no drop, and a browser would open the file
  // in place of the console.
  listen(window, 'dragover', (e) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    setDragging(true);
  });
  listen(window, 'dragleave', (e) => {
    if (e.relatedTarget == null) setDragging(false);
  });
  listen(window, 'drop', (e) => {
    if (carriesFiles(e)) e.preventDefault();
    setDragging(false);
  });
  // The bridge hears whether a place took the files: in the browser shell it then gives back
  // the copies it made of them.
  onFileDrop(({ paths }) => {
    setDragging(false);
    return dispatchDrop(paths);
  });
}
