// Makes a page behave like a desktop window rather than a web page: no browser context menu,
// no zoom, no dragging elements out, no navigating to a dropped file or a clicked link.

const ZOOM_KEYS = new Set(['+', '=', '-', '0']);

function isTextField(target) {
  if (!(target instanceof Element)) return false;
  return target.closest('input, textarea') !== null;
}

export function initDesktopFeel(doc = document) {
  doc.addEventListener('contextmenu', (event) => {
    if (!isTextField(event.target)) event.preventDefault();
  });
  // File drops reach the program through the shell's own drop events; the web view must
  // never open the file itself.
  for (const type of ['dragstart', 'dragover', 'drop']) {
    doc.addEventListener(type, (event) => event.preventDefault());
  }
  doc.addEventListener(
    'wheel',
    (event) => {
      if (event.ctrlKey) event.preventDefault();
    },
    { passive: false },
  );
  doc.addEventListener('keydown', (event) => {
    if ((event.ctrlKey || event.metaKey) && ZOOM_KEYS.has(event.key)) event.preventDefault();
  });
  doc.addEventListener('click', (event) => {
    if (event.target instanceof Element && event.target.closest('a[href]')) event.preventDefault();
  });
}
