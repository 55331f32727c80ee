// The one place where keys are bound to named actions. Views register handlers with on();
// a single key listener on the document finds the action and runs its handlers.
import { listen } from './dom.js';
import { dialogOpen, isTextField } from './focus.js';

const LETTERS = '0123456789abcdefghijklmnopqrstuvwxyz';

// The groups of the shortcut list, in the order it shows them.
export const GROUPS = ['Presenting', 'Run sheet', 'Finding', 'Tabs', 'General'];

// Each action: its keys, the group it is listed under in the shortcut list, and what it does.
// Order matters: the first action with a matching binding is tried first.
export const BINDINGS = [
  ['search.focus', ['Mod+f', 'Mod+k'], 'Finding', 'Search songs, or go to a Bible verse'],
  ['slide.next', ['ArrowRight', 'PageDown'], 'Presenting', 'Next slide'],
  ['slide.prev', ['ArrowLeft', 'PageUp'], 'Presenting', 'Previous slide'],
  ['tab.events', ['Mod+1'], 'Tabs', 'Events'],
  ['tab.songs', ['Mod+2'], 'Tabs', 'Songs'],
  ['tab.bible', ['Mod+3'], 'Tabs', 'Bible'],
  ['tab.media', ['Mod+4'], 'Tabs', 'Media'],
  ['tab.themes', ['Mod+5'], 'Tabs', 'Themes'],
  ['tab.screens', ['Mod+6'], 'Tabs', 'Screens'],
  ['timer.toggle', ['Mod+Shift+t'], 'Presenting', 'Start or pause the timer item'],
  ['item.up', ['Alt+ArrowUp'], 'Run sheet', 'Move the item up'],
  ['item.down', ['Alt+ArrowDown'], 'Run sheet', 'Move the item down'],
  ['output.black', ['Mod+b'], 'Presenting', 'Black screen'],
  ['output.logo', ['Mod+l'], 'Presenting', 'Logo screen'],
  ['output.clear', ['Mod+Backspace'], 'Presenting', 'Clear the text from the screens'],
  ['output.dialog', ['Mod+o'], 'Presenting', 'Start or stop presenting'],
  ['settings.open', ['Mod+,'], 'General', 'Settings'],
  ['help.shortcuts', ['?', 'F1'], 'General', 'Keyboard shortcuts'],
  ['event.add', ['Mod+Shift+a'], 'Run sheet', 'Add the song or passage to an event'],
  ['song.edit', ['Mod+e'], 'Run sheet', 'Edit the song or item'],
  ['slide.jump', [...LETTERS], 'Presenting', 'Go to the stanza with this key (1, 2, c for chorus …)'],
  ['item.delete', ['Delete', 'Backspace'], 'Run sheet', 'Remove the item from the run sheet'],
  ['escape', ['Escape'], 'General', 'Close the dialog, clear the search, or go back to the list'],
];

// A symbol key ("?", "/") is typed with Shift on some keyboards and without it on others,
// so its binding matches either way.
const isSymbol = (key) => key.length === 1 && !/[a-z0-9]/i.test(key);
const isFunctionKey = (key) => /^F[0-9]{1,2}$/.test(key);

function parseBinding(text) {
  const parts = text.split('+');
  // "Mod+," and a lone "+" would split oddly; the key is always the last non-empty piece.
  let key = parts.pop();
  if (key === '' && parts.length && parts[parts.length - 1] === '') {
    parts.pop();
    key = '+';
  }
  const mods = new Set(parts);
  const mod = mods.has('Mod');
  return {
    key,
    mod,
    // null: either way (see isSymbol).
    shift: !mod && isSymbol(key) && !mods.has('Shift') ? null : mods.has('Shift'),
    alt: mods.has('Alt'),
    // Keys with Mod, and function keys, work inside text fields too.
    global: mod || isFunctionKey(key),
  };
}

const TABLE = BINDINGS.map(([action, bindings]) => ({ action, bindings: bindings.map(parseBinding) }));

// ---- key names, as this platform writes them -------------------------------------------

const KEY_NAMES = {
  ArrowRight: '\u2192',
  ArrowLeft: '\u2190',
  ArrowUp: '\u2191',
  ArrowDown: '\u2193',
  PageDown: 'Page Down',
  PageUp: 'Page Up',
  Escape: 'Esc',
  Backspace: 'Backspace',
  Delete: 'Delete',
};
const MAC_NAMES = { Mod: '\u2318', Shift: '\u21e7', Alt: '\u2325', Backspace: '\u232b', Delete: '\u2326' };
const OTHER_NAMES = { Mod: 'Ctrl', Shift: 'Shift', Alt: 'Alt' };

/** One binding as the keyboard shows it: "Ctrl+Shift+T" here, "⌘⇧T" on a Mac. */
export function keyLabel(binding, mac = isMac()) {
  const parts = binding.length > 1 && binding.endsWith('+') ? [...binding.slice(0, -2).split('+'), '+'] : binding.split('+');
  const key = parts.pop();
  const names = mac ? { ...KEY_NAMES, ...MAC_NAMES } : { ...KEY_NAMES, ...OTHER_NAMES };
  const shownKey = names[key] ?? (key.length === 1 ? key.toUpperCase() : key);
  const mods = parts.map((m) => names[m] ?? m);
  return mac ? [...mods, shownKey].join('') : [...mods, shownKey].join('+');
}

/**
 * A tooltip that names the keys of a registered action as this platform writes them:
 * shortcutTip('Black screen', 'output.black') is "Black screen (Ctrl+B)" here, "… (⌘B)" on a
 * Mac. Tooltips name keys only through this (or keyTip), so they all read one way.
 */
export function shortcutTip(text, action, mac = isMac()) {
  const entry = BINDINGS.find(([name]) => name === action);
  if (!entry) throw new Error(`no shortcut for ${action}`);
  return keyTip(text, entry[1][0], mac);
}

/** The same for keys a view handles itself (Undo in the theme editor): "Undo (Ctrl+Z)". */
export function keyTip(text, binding, mac = isMac()) {
  return `${text} (${keyLabel(binding, mac)})`;
}

/** The bindings of one action as the shortcut list shows them; runs of single keys become ranges ("0–9, A–Z"). */
export function bindingLabels(bindings, mac = isMac()) {
  const out = [];
  let run = [];
  const flush = () => {
    if (run.length > 2) out.push(`${keyLabel(run[0], mac)}\u2013${keyLabel(run[run.length - 1], mac)}`);
    else out.push(...run.map((b) => keyLabel(b, mac)));
    run = [];
  };
  for (const b of bindings) {
    const single = /^[a-z0-9]$/.test(b);
    const prev = run[run.length - 1];
    if (single && prev && b.charCodeAt(0) === prev.charCodeAt(0) + 1) run.push(b);
    else {
      flush();
      if (single) run.push(b);
      else out.push(keyLabel(b, mac));
    }
  }
  flush();
  return out;
}

/** The registry by group, in the order groups first appear: [{ group, rows: [{ action, label, keys }] }]. */
export function shortcutGroups(mac = isMac()) {
  const groups = new Map(GROUPS.map((g) => [g, []]));
  for (const [action, bindings, group, label] of BINDINGS) {
    if (!groups.has(group)) groups.set(group, []);
    groups.get(group).push({ action, label, keys: bindingLabels(bindings, mac) });
  }
  return [...groups].filter(([, rows]) => rows.length).map(([group, rows]) => ({ group, rows }));
}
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
      (b) => b.key === press.key && b.mod === press.mod && (b.shift === null || b.shift === press.shift) && b.alt === press.alt,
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
