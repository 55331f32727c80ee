// Display lines and the fonts they are drawn in. The per-language styles are one map for the
// whole page, so every stage and every list row draws a language the same way.
import { h } from '../core/dom.js';

const SANS = '"Inter", "Noto Sans Malayalam", "Noto Sans Tamil", sans-serif';

// The language styles of this page (language code → { font, weight, line_height, scale }).
// Set by setLanguageStyles(), which every stage render calls with the display settings.
let languageStyles = null;

/** The CSS font list for a font setting: an installed font first, the program's fonts after. */
export function fontStack(name) {
  if (name == null || name === 'sans' || name === 'serif') return SANS;
  return `"${String(name).replace(/["\\]/g, '')}", ${SANS}`;
}

export function setLanguageStyles(map) {
  languageStyles = map && typeof map === 'object' ? map : null;
}

export function languageStylesKey() {
  return JSON.stringify(languageStyles);
}

function styleFor(lang) {
  if (!languageStyles || !lang) return null;
  const primary = String(lang).split('-')[0];
  return Object.prototype.hasOwnProperty.call(languageStyles, primary) ? languageStyles[primary] : null;
}

function lineClass(line) {
  if (line.sub) return 'line sub';
  if (!line.tl) return 'line';
  return line.first ? 'line tl tl-first' : 'line tl';
}

/**
 * Appends one block per display line. `preview` keeps list rows at their height: the
 * language's line height and scale are then left out.
 */
export function renderLines(container, lines, { preview = false } = {}) {
  for (const line of lines ?? []) {
    const el = h('div', { class: lineClass(line), lang: line.lang || null }, line.text ?? '');
    const style = styleFor(line.lang);
    if (style) {
      if (style.font) el.style.fontFamily = fontStack(style.font);
      if (style.weight) el.style.fontWeight = String(style.weight);
      if (!preview) {
        if (style.line_height) el.style.lineHeight = String(style.line_height);
        if (style.scale != null && Number(style.scale) !== 100) el.style.fontSize = `${Number(style.scale) / 100}em`;
      }
    }
    container.append(el);
  }
}
