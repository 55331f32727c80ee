// The one place where keys are bound to named actions. Views register handlers with on();
// a single key listener on the document finds the action and runs its handlers.
import { listen } from './dom.js';
import { dialogOpen, isTextField } from './focus.js';

const LETTERS = '0123456789abcdefghijklmnopqrstuvwxyz';

// Order matters: the first action with a matching binding is tried first.
export const BINDINGS = [
  ['search.focus', ['Mod+f', 'Mod+k']],
  ['slide.next', ['ArrowRight', 'PageDown']],
  ['slide.prev', ['ArrowLeft', 'PageUp']],
  ['tab.events', ['Mod+1']],
  ['tab.songs', ['Mod+2']],
  ['tab.bible', ['Mod+3']],
  ['tab.media', ['Mod+4']],
  ['tab.themes', ['Mod+5']],
  ['tab.screens', ['Mod+6']],
  ['timer.toggle', ['Mod+Shift+t']],
  ['item.up', ['Alt+ArrowUp']],
  ['item.down', ['Alt+ArrowDown']],
  ['output.black', ['Mod+b']],
  ['output.clear', ['Mod+Backspace']],
  ['output.dialog', ['Mod+o']],
  ['settings.open', ['Mod+,']],
  ['event.add', ['Mod+Shift+a']],
  ['song.edit', ['Mod+e']],
  ['slide.jump', [...LETTERS]],
  ['item.delete', ['Delete', 'Backspace']],
  ['escape', ['Escape']],
];

function parseBinding(text) {
  const parts = text.split('+');
  // "Mod+," and a lone "+" would split oddly; the key is always the last non-empty piece.
  let key = parts.pop();
  if (key === '' && parts.length && parts[parts.length - 1] === '') {
    parts.pop();
    key = '+';
  }
  const mods = new Set(parts);
  return {
    key,
    mod: mods.has('Mod'),
    shift: mods.has('Shift'),
    alt: mods.has('Alt'),
    global: text.includes('Mod+'),
  };
}

const TABLE = BINDINGS.map(([action, bindings]) => ({ action, bindings: bindings.map(parseBinding) }));
// Handlers by action, newest last. Changed only by on() and the undo it returns.
const handlers = new Map();
// The undo of the document's key listener while it is installed.
let uninstall = null;

export function isMac() {
  const platform = globalThis.navigator?.platform ?? '';
  return /Mac|iPhone|iPad/.test(platform);
}

function describe(event) {
  const raw = String(event.key ?? '');
  const mac = isMac();
  return {
    key: raw.length === 1 ? raw.toLowerCase() : raw,
    mod: mac ? event.metaKey : event.ctrlKey,
    // Ctrl on macOS (Meta elsewhere) is no modifier of any binding, so holding it matches
    // nothing: Ctrl+B on a Mac must not count as a plain "b".
    other: mac ? event.ctrlKey : event.metaKey,
    shift: event.shiftKey,
    alt: event.altKey,
  };
}

/** Runs the registry for one key-down event; exported for tests and for pages that forward keys. */
export function dispatch(event) {
  if (event.isComposing || event.keyCode === 229) return;
  const press = describe(event);
  if (press.other) return;
  let first = true;
  for (const { action, bindings } of TABLE) {
    const binding = bindings.find(
      (b) => b.key === press.key && b.mod === press.mod && b.shift === press.shift && b.alt === press.alt,
    );
    if (!binding) continue;
    if (first) {
      first = false;
      // An open dialog owns the keyboard; only Escape reaches it through the registry.
      if (action !== 'escape' && dialogOpen()) return;
    }
    const global = binding.global || action === 'escape';
    if (!global && (isTextField(document.activeElement) || event.defaultPrevented)) return;
    const list = handlers.get(action) ?? [];
    for (let i = list.length - 1; i >= 0; i -= 1) {
      if (list[i](event) !== false) {
        event.preventDefault();
        return;
      }
    }
  }
}

/**
 * Installs the registry's key listener on the document, once per page. The first call gets
 * the function that removes it again; later calls (the listener is already there) get one
 * that does nothing, so no view can take the keyboard away from the others.
 */
export function initShortcuts() {
  if (uninstall) return () => {};
  const off = listen(document, 'keydown', dispatch);
  const undo = () => {
    off();
    if (uninstall === undo) uninstall = null;
  };
  uninstall = undo;
  return undo;
}

/** How many handlers are registered, over all actions (lets tests see a forgotten undo). */
export function handlerCount() {
  let n = 0;
  for (const list of handlers.values()) n += list.length;
  return n;
}

/** Registers a handler; the returned function removes exactly this registration. */
export function on(action, fn) {
  const entry = (event) => fn(event);
  if (!handlers.has(action)) handlers.set(action, []);
  handlers.get(action).push(entry);
  return () => {
    const list = handlers.get(action);
    const i = list ? list.indexOf(entry) : -1;
    if (i >= 0) list.splice(i, 1);
  };
}
