// Key changes chosen per song, kept in the preferences as { songId: semitones }. The stored
// song never changes: the backend transposes when it reads the song for showing.
import { getJson, setJson } from '../core/prefs.js';

const KEY = 'transpose';

/** Wraps any number of semitones into −5 … +6, the range a key change is shown in. */
export function wrapSemitones(semitones) {
  const s = Math.trunc(Number(semitones) || 0);
  const w = ((s % 12) + 12) % 12;
  return w > 6 ? w - 12 : w;
}

/** Every stored key change (the run-sheet export prints songs in the keys chosen here). */
export function allTransposes() {
  const all = getJson(KEY, {});
  return all && typeof all === 'object' && !Array.isArray(all) ? all : {};
}

export function getTranspose(songId) {
  const value = allTransposes()[songId];
  return Number.isFinite(value) ? wrapSemitones(value) : 0;
}

/** Stores the change (wrapped; 0 removes the entry) and answers the value stored. */
export function setTranspose(songId, semitones) {
  const value = wrapSemitones(semitones);
  const all = { ...allTransposes() };
  if (value === 0) delete all[songId];
  else all[songId] = value;
  setJson(KEY, all);
  return value;
}

/** The options of get_song for showing a song: the display's line limit and its key change. */
export function songOptions(store, songId) {
  const maxLines = Number(store.get().display?.maxLines) || 0;
  const transpose = getTranspose(songId);
  return { maxLines: maxLines || null, transpose: transpose || null };
}
