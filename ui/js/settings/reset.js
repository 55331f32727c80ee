// "Reset themes" and "Reset settings": put the look and the layout back to how they came,
// never touching songs, Bibles, events, media or the key changes kept per song.
import { invoke } from '../core/api.js';
import { removePref } from '../core/prefs.js';
import { DEFAULT_DISPLAY, updateDisplay } from '../live/display-settings.js';
import { loadThemes } from '../live/themes.js';
import { setThemePref } from '../core/desktop.js';

// `transpose` is deliberately absent: a song's key change is the musicians' work, not a
// display preference.
export const RESET_KEYS = Object.freeze([
  'display', 'autoLive', 'showChords', 'settingsOpen', 'timerOpen', 'w-list', 'w-slides', 'w-props',
  'h-events', 'lastEvent', 'customLangs', 'fontLangs', 'updateCheck', 'lastUpdateCheck', 'updateInfo', 'theme',
]);

export const SIZE_VARIABLES = Object.freeze(['--w-list', '--w-slides', '--w-props', '--h-events']);

export async function resetThemes(store) {
  await invoke('reset_themes');
  // Theme ids are handed out again after a reset, so an old choice could name a new theme.
  updateDisplay(store, { themeId: null });
  await loadThemes(store);
}

export function resetSettings(store, root = document.documentElement) {
  for (const key of RESET_KEYS) removePref(key);
  for (const name of SIZE_VARIABLES) root.style.removeProperty(name);
  setThemePref('system');
  store.set({ display: { ...DEFAULT_DISPLAY }, autoLive: true, showChords: false, settingsOpen: false, timerOpen: false });
}
