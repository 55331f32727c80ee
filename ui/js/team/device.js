// What one device keeps of its own, in its browser storage: the token it joined with, its
// view, and its player's transpose, capo, whole-song (rehearsal) and transliteration
// choices. They outlast a slide, a song and a reload of the page.
import { clampCapo, clampTranspose } from './chords.js';

const KEY = 'candlewick-team';
const MODES = ['off', 'both', 'only', 'under'];
const VIEWS = ['chords', 'lyrics', 'stage', 'remote'];

function read(storage) {
  try {
    const j = JSON.parse(storage.getItem(KEY) ?? '{}');
    return j && typeof j === 'object' ? j : {};
  } catch {
    return {};
  }
}

export function loadDevice(storage = globalThis.localStorage) {
  const j = read(storage);
  return {
    token: typeof j.token === 'string' ? j.token : null,
    name: typeof j.name === 'string' ? j.name : '',
    view: VIEWS.includes(j.view) ? j.view : 'chords',
    transpose: clampTranspose(j.transpose),
    capo: clampCapo(j.capo),
    wholeSong: j.wholeSong === true,
    translit: MODES.includes(j.translit) ? j.translit : 'off',
  };
}

export function saveDevice(device, storage = globalThis.localStorage) {
  storage.setItem(KEY, JSON.stringify(device));
}

export const TRANSLIT_MODES = [
  ['off', 'Script only'],
  ['under', 'Latin under each line'],
  ['both', 'Script, then Latin'],
  ['only', 'Latin only'],
];
