// Display settings: how every screen draws what is live unless a screen or an item says
// otherwise (default background, default theme, transliteration, lines per slide, how a new
// background comes in). One object in the store (`display`), kept whole in local storage.
//
//   DEFAULT_DISPLAY, TRANSITIONS
//   loadDisplay()                     → the stored settings laid over the defaults
//   updateDisplay(store, patch)       → merges, stores the whole object, sets store.display
//   describeDefaultBackground(d, m)   → what a background button shows for the default
//   backgroundPicker(opts)            → the background picker, loaded on first use
// The controls that change them are in display-panel.js.
import { getJson, setJson } from '../core/prefs.js';
import { convertFileSrc } from '../core/api.js';

export const DEFAULT_DISPLAY = Object.freeze({
  bg: '#000000',
  bgMode: 'color',
  bgMedia: null,
  bgDim: 0,
  bgFit: 'cover',
  themeId: null,
  langFonts: Object.freeze({}),
  translit: 'off',
  maxLines: 0,
  bgTransition: 'fade',
  bgTransitionMs: 400,
  logoMedia: null, // the library picture the Logo button shows
  ccliLicence: '', // the church's licence number, shown in each song's copyright line
});

export const TRANSITIONS = [
  { value: 'none', label: 'None' },
  { value: 'fade', label: 'Fade' },
  { value: 'slide', label: 'Slide up' },
  { value: 'slideleft', label: 'Slide left' },
  { value: 'slideright', label: 'Slide right' },
  { value: 'zoom', label: 'Zoom' },
];

const isObject = (v) => v != null && typeof v === 'object' && !Array.isArray(v);

export function loadDisplay() {
  const stored = getJson('display', {});
  // Anything but an object (a hand-edited or damaged value) counts as nothing stored.
  return { ...DEFAULT_DISPLAY, ...(isObject(stored) ? stored : {}) };
}

export function updateDisplay(store, patch) {
  const next = { ...DEFAULT_DISPLAY, ...(store.get().display ?? {}), ...patch };
  // Storage that refuses the write leaves the settings in memory for this run.
  setJson('display', next);
  store.set({ display: next });
  return next;
}

// ---- the default background --------------------------------------------------------

/** What the background button shows for the display's default background. */
export function describeDefaultBackground(display, media) {
  const d = { ...DEFAULT_DISPLAY, ...(display ?? {}) };
  const item = d.bgMode === 'media' && d.bgMedia != null ? media?.[d.bgMedia] : null;
  if (item) {
    const picture = item.thumb || (item.kind === 'image' ? item.path : null);
    return { label: item.name, color: '#000000', image: picture ? convertFileSrc(picture) : null };
  }
  return { label: `Colour ${d.bg}`, color: d.bg, image: null };
}

// The picker is loaded the first time it opens, which keeps start-up short.
export async function backgroundPicker(options = {}) {
  if (options.openBackgroundPicker) return options.openBackgroundPicker;
  const mod = await import('./background-picker.js');
  return mod.openBackgroundPicker;
}
