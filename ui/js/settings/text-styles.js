// The per-language text style map of the display settings (language code → { font, weight,
// line_height, scale }). Only choices that differ from the theme are kept, so an untouched
// language costs nothing and the map says exactly what the operator changed.
export const SAME_AS_THEME = 'Same as theme';
const FIELDS = ['font', 'weight', 'line_height', 'scale'];

function isEmpty(field, value) {
  if (value == null || value === '' || value === SAME_AS_THEME) return true;
  return field === 'scale' && Number(value) === 100;
}

/** A new map with `patch` merged into `lang`'s style; the input map is not changed. */
export function mergeLanguageStyle(map, lang, patch) {
  const next = { ...(map ?? {}) };
  const merged = { ...(next[lang] ?? {}), ...patch };
  const style = {};
  for (const field of FIELDS) {
    if (!isEmpty(field, merged[field])) style[field] = merged[field];
  }
  if (Object.keys(style).length) next[lang] = style;
  else delete next[lang];
  return next;
}

export function primaryCode(code) {
  return String(code ?? '').split('-')[0].trim().toLowerCase();
}

/** Languages in order of first appearance, each reduced to its primary code, no repeats. */
export function fontLanguages(...lists) {
  const seen = new Set();
  for (const list of lists) {
    for (const code of list ?? []) {
      const primary = primaryCode(code);
      if (primary) seen.add(primary);
    }
  }
  return [...seen];
}
