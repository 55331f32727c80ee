// Installed fonts and the scripts each can draw, so a font picker only offers fonts that
// can render the language being set.
//
//   SCRIPT_OF         language code → script code of the backend's font scan
//   loadSystemFonts() → Promise of [{ name, scripts }], asked once per page
//   sampleText(code)  → a short sentence to show a font with, in that language
import { invoke } from './api.js';

export const SCRIPT_OF = Object.freeze({
  ml: 'ml',
  ta: 'ta',
  te: 'te',
  kn: 'kn',
  hi: 'hi',
  bn: 'bn',
  gu: 'gu',
  pa: 'pa',
  or: 'or',
  si: 'si',
  en: 'latin',
  mr: 'hi',
  ne: 'hi',
  sa: 'hi',
  as: 'bn',
  ...Object.fromEntries(
    ['es', 'fr', 'de', 'it', 'pt', 'nl', 'sv', 'da', 'fi', 'pl', 'id', 'ms', 'tr', 'vi', 'sw'].map((c) => [c, 'latin']),
  ),
});

const SAMPLES = Object.freeze({
  ml: 'ദൈവം സ്നേഹം ആകുന്നു',
  ta: 'தேவன் அன்பாகவே இருக்கிறார்',
  te: 'దేవుడు ప్రేమాస్వరూపి',
  kn: 'ದೇವರು ಪ್ರೀತಿಯಾಗಿದ್ದಾನೆ',
  hi: 'परमेश्वर प्रेम है',
  bn: 'ঈশ্বর প্রেম',
  en: 'God is love',
});

// The one font list of this page: set by the first loadSystemFonts() call, kept for the
// life of the page (the backend scans once per process anyway).
let systemFonts = null;

export function loadSystemFonts() {
  systemFonts ??= invoke('list_system_fonts').then(
    (list) => (Array.isArray(list) ? list : []),
    () => [],
  );
  return systemFonts;
}

// The language's own name for itself when the platform knows it, else the code.
function endonym(code) {
  try {
    const name = new Intl.DisplayNames([code], { type: 'language' }).of(code);
    return name && name !== code ? name : null;
  } catch {
    return null;
  }
}

export function sampleText(code) {
  return (Object.hasOwn(SAMPLES, code) ? SAMPLES[code] : null) ?? endonym(code) ?? String(code);
}
