// Themes in the console: the list fetched from the backend, the theme a screen draws
// with, and the display-only picture addresses the renderer needs.
//
//   loadThemes(store)         → fetches list_themes; sets themeList and themes (id → row)
//   resolveTheme(id, store)   → the theme to draw for an event's or item's choice (or null)
//   enrichTheme(theme, store) → a copy whose picture layers and background carry `url`
import { convertFileSrc, invoke } from '../core/api.js';
import { FALLBACK_THEME } from '../stage/index.js';

export async function loadThemes(store) {
  const list = await invoke('list_themes');
  const themeList = Array.isArray(list) ? list : [];
  const themes = {};
  for (const row of themeList) themes[row.id] = row;
  store.set({ themeList, themes });
  return themeList;
}

// The event's or item's own choice, else the console's default theme, else the first
// theme in the list; the renderer's fallback when there is no theme at all.
export function resolveTheme(id, store) {
  const { themes = {}, themeList = [], display } = store.get();
  const row =
    (id != null ? themes[id] : undefined) ??
    (display?.themeId != null ? themes[display.themeId] : undefined) ??
    themeList[0];
  return enrichTheme(row?.theme ?? FALLBACK_THEME, store);
}

export function enrichTheme(theme, store) {
  // Library entries by id, for pictures that still have a file.
  const files = new Map();
  // The console keeps `media` as an object by id; a plain list is taken too.
  const media = store.get().media ?? [];
  for (const m of Array.isArray(media) ? media : Object.values(media)) if (m?.path) files.set(m.id, m.path);
  const urlOf = (mediaId) => (mediaId != null && files.has(mediaId) ? convertFileSrc(files.get(mediaId)) : null);

  // Copies all the way down to the layers, so the stored theme is never changed.
  const withUrl = (obj, url) => {
    const copy = { ...obj };
    if (url) copy.url = url;
    else delete copy.url;
    return copy;
  };
  const layer = (l) => {
    const out = l.kind === 'image' ? withUrl(l, urlOf(l.media_id)) : { ...l };
    if (Array.isArray(l.children)) out.children = l.children.map(layer);
    return out;
  };

  const out = { ...theme };
  if (theme.background) {
    const bg = theme.background;
    out.background = bg.mode === 'image' ? withUrl(bg, urlOf(bg.media_id)) : { ...bg };
  }
  if (Array.isArray(theme.layers)) out.layers = theme.layers.map(layer);
  return out;
}
