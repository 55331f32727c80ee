// The row and card every list of library files shows, and importing for a view that can use
// only some kinds (a picker of pictures still adds a dropped song to the library, and says so).
import { h } from '../core/dom.js';
import { icon } from '../core/icons.js';
import { describeMedia, importFromPaths, pickMediaFiles, thumbUrl } from './media.js';

const KIND_WORDS = { image: 'images', video: 'videos', audio: 'audio files' };

export function audioArt() {
  return h('span', { class: 'media-art audio-art', 'aria-hidden': 'true' }, icon('music', 20));
}

function picture(m) {
  const url = thumbUrl(m);
  if (m.kind === 'audio' || !url) return audioArt();
  return h('img', { class: 'media-art', src: url, alt: '', loading: 'lazy', draggable: 'false' });
}

/** Fills a list row: picture (a music note for audio), name, and the kind and size dimmed. */
export function renderMediaRow(row, m) {
  row.classList.add('media-row');
  row.replaceChildren(
    h('span', { class: 'media-thumb' }, picture(m)),
    h('span', { class: 'media-text' }, h('span', { class: 'media-name' }, m.name), h('span', { class: 'media-meta dim' }, describeMedia(m))),
  );
}

/** Fills a grid card: the picture (with a play badge for video) and the name as text and tooltip. */
export function renderMediaCell(cell, m) {
  cell.classList.add('media-cell');
  cell.title = m.name;
  const art = h('span', { class: 'media-card-art' }, picture(m));
  if (m.kind === 'video') art.append(h('span', { class: 'media-badge', 'aria-hidden': 'true' }, icon('play', 14)));
  cell.replaceChildren(art, h('span', { class: 'media-card-name' }, m.name));
}

/** "Only images and videos can be used here. …" when files of other kinds were imported too. */
export function kindsNote(kinds, imported) {
  const wanted = new Set(kinds);
  if (!imported.some((m) => !wanted.has(m.kind))) return '';
  const words = kinds.map((k) => KIND_WORDS[k]).filter(Boolean).join(' and ');
  return `Only ${words} can be used here. The others were added to the Media library.`;
}

function progressText({ index, total, name }) {
  return total > 1 ? `Importing ${index + 1} of ${total}: ${name}…` : `Importing ${name}…`;
}

/**
 * Imports `paths` into the library and returns the records of the wanted `kinds`.
 * `onStatus(text)` hears progress while it runs and, at the end, every note joined by a
 * space (empty when there is nothing to say).
 */
export async function importIntoLibrary({ store, paths, kinds = ['image', 'video', 'audio'], onStatus = () => {} }) {
  const notes = [];
  const imported = await importFromPaths(paths, store, (note) => notes.push(note), (p) => onStatus(progressText(p)));
  const note = kindsNote(kinds, imported);
  if (note) notes.push(note);
  onStatus(notes.join(' '));
  return imported.filter((m) => kinds.includes(m.kind));
}

/** Asks for files with the chooser, then imports them like importIntoLibrary. */
export async function chooseAndImport({ store, kinds = ['image', 'video', 'audio'], onStatus = () => {} }) {
  onStatus('');
  const paths = await pickMediaFiles(kinds);
  if (!paths.length) return [];
  return importIntoLibrary({ store, paths, kinds, onStatus });
}
