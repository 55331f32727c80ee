// The transliteration registry: one scheme per exact language code.
import { run } from './engine.js';
import ml from './ml.js';
import ta from './ta.js';

const SCHEMES = new Map([
  ['ml', ml],
  ['ta', ta],
]);

/** Whether a scheme exists for exactly this code ("ml", "ta"; not "ml-IN"). */
export function supports(code) {
  return SCHEMES.has(code);
}

/** The text in Latin letters, or unchanged when the language has no scheme. */
export function transliterate(text, code) {
  const scheme = SCHEMES.get(code);
  return scheme ? run(text, scheme) : text;
}
