// Turns a text column (a slide or a verse in one version) into the display lines the stage
// and the console lists draw, following the transliteration mode: `off`, `both` (the text,
// then its Latin spelling as a block of its own), `under` (each line followed by its own
// Latin line, so a singer who cannot read the script keeps the place) or `only` (the Latin
// spelling in place of the text).
import { supports, transliterate } from '../translit/index.js';

// Latin, Latin-1, Latin Extended A/B, Latin Extended Additional, general punctuation.
const LATIN_ONLY = /^[\u0000-\u024F\u1E00-\u1EFF\u2000-\u206F\s]*$/u;

export function canTransliterate(lang) {
  return supports(lang);
}

export function autoTransliterate(text, lang) {
  return transliterate(text, lang);
}

/**
 * buildColumn({ text, lang, ref, translit }, mode) → { ref, lines }.
 * A hand-written transliteration always wins over the engine, also for languages the engine
 * does not know.
 */
export function buildColumn({ text, lang, ref, translit }, mode) {
  const textLines = String(text ?? '').split('\n');
  let latin = [];
  if (typeof translit === 'string' && translit !== '') latin = translit.split('\n');
  else if (supports(lang)) latin = textLines.map((line) => transliterate(line, lang));

  const column = { ref: ref ?? '', lines: [] };
  if (mode !== 'both' && mode !== 'only' && mode !== 'under') mode = 'off';
  if (mode === 'off' || latin.length === 0) {
    column.lines = textLines.map((line) => ({ text: line, lang }));
    return column;
  }

  // A Latin line adds nothing under a line that is already Latin or spelled the same.
  const needed = latin.map((line, i) => {
    const original = textLines[i];
    if (original !== undefined && (LATIN_ONLY.test(original) || original === line)) return '';
    return line;
  });

  if (mode === 'only') {
    column.lines = latin.map((line, i) => ({ text: needed[i] || textLines[i] || line, lang: 'en' }));
    return column;
  }
  if (mode === 'under') {
    // A Latin line belongs to the lyrics here (`sub`), not to the theme's transliteration
    // layer: it is drawn right under its own line, smaller.
    column.lines = textLines.flatMap((line, i) => (needed[i] ? [{ text: line, lang }, { text: needed[i], lang: 'en', sub: true }] : [{ text: line, lang }]));
    return column;
  }
  column.lines = [
    ...textLines.map((line) => ({ text: line, lang })),
    // Empty Latin lines keep their place so that columns shown side by side stay level.
    ...needed.map((line, i) => ({ text: line, lang: 'en', tl: true, first: i === 0 })),
  ];
  return column;
}
