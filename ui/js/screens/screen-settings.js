// Per-screen choices and the rules that pick screens: which display a setting belongs to,
// which screens start when presenting begins, and which aspect the previews take. Pure
// functions over the display list, so the screen manager and its tests share them.
import { getJson, setJson } from '../core/prefs.js';

export const STREAM_KEY = 'stream';
export const STREAM_LABEL = 'out-stream';

export const DEFAULT_SCREEN = Object.freeze({
  on: false,
  themeId: null,
  bgMode: 'follow',
  bgColor: '#000000',
  shows: 'live',
  // `transparent` (a browser source over a stream's video) is off unless set.
});

/** Screens that are only a browser source (no window): "src-1", "src-2", … */
export const SOURCE_ONLY_LABEL = /^src-[1-9][0-9]{0,7}$/;

/** The settings key of a screen that is only a browser source. */
export function sourceOnlyKey(label) {
  return `source:${label}`;
}

/**
 * A display's settings follow its name, position and size rather than its place in the
 * list, so plugging displays in another order keeps each one's choices.
 */
export function screenKey(display) {
  return `${display.name}|${display.x},${display.y}|${display.width}x${display.height}`;
}

export function labelOf(display) {
  return `out-${display.index}`;
}

export function loadScreenSettings() {
  const stored = getJson('screens', {});
  return stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
}

/** Stores the whole map; storage that refuses keeps the choices in memory only. */
export function saveScreenSettings(all) {
  return setJson('screens', all);
}

export function settingsOf(all, key) {
  const own = all?.[key];
  return { ...DEFAULT_SCREEN, ...(own && typeof own === 'object' ? own : {}) };
}

/**
 * The screens to start: every display turned on, in list order, then the stream window.
 * With none turned on, the first display that is not the control display (else the first
 * display) is picked and reported as `picked`, so the caller can remember the choice.
 */
export function keysToStart(displays, all) {
  const keys = displays.map(screenKey).filter((key) => settingsOf(all, key).on);
  if (settingsOf(all, STREAM_KEY).on) keys.push(STREAM_KEY);
  if (keys.length) return { keys, picked: null };
  const display = displays.find((d) => !d.primary) ?? displays[0];
  if (!display) return { keys: [], picked: null };
  const key = screenKey(display);
  return { keys: [key], picked: key };
}

/**
 * The aspect the previews should take: the first display (in list order) with an open
 * window; 16:9 when only the stream window is open; null (leave it) when nothing is open.
 */
export function aspectFor(displays, openKeys) {
  const keys = new Set(openKeys);
  const shown = displays.find((d) => keys.has(screenKey(d)) && d.height > 0);
  if (shown) return shown.width / shown.height;
  if (keys.has(STREAM_KEY)) return 16 / 9;
  return null;
}
