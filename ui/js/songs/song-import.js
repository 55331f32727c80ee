// Importing song files into the library: the file dialog, the call that runs the import in
// the program (off this page's thread, file by file), its progress events and the texts
// the Songs tab shows while it runs and when it is done.
import { invoke, listen as listenEvent, openFileDialog } from '../core/api.js';

// No file-type filter: OpenSong keeps songs in files without an extension, which a filter
// by extension would hide; the program tells each file's kind from its name and content.
export function pickSongFiles() {
  return openFileDialog({ multiple: true });
}

export function baseName(path) {
  const parts = String(path).split(/[\\/]/).filter(Boolean);
  return parts[parts.length - 1] ?? String(path);
}

const songs = (n) => `${n} ${n === 1 ? 'song' : 'songs'}`;

export function progressText({ index, total, name }) {
  return `Importing ${index} of ${total}: ${name}…`;
}

/**
 * The summary of an import_songs answer: { text, failures: ['name: reason', …] }. What an
 * imported song came in without (a chord the program cannot write) is listed after the
 * failures, each in the same form.
 */
export function importSummary({ imported = [], duplicates = [], failed = [], warnings = [] } = {}) {
  const parts = [imported.length ? `Imported ${songs(imported.length)}.` : 'No songs were imported.'];
  if (duplicates.length) parts.push(`Skipped ${duplicates.length} already in the library.`);
  if (failed.length) parts.push(`${failed.length} could not be imported${warnings.length ? ';' : ':'}`);
  const leftOut = new Set(warnings.map((w) => w.path)).size;
  if (leftOut) parts.push(`${songs(leftOut)} came in with something left out:`);
  return {
    text: parts.join(' '),
    failures: [
      ...failed.map((f) => `${baseName(f.path)}: ${f.error}`),
      ...warnings.map((w) => `${baseName(w.path)}: ${w.warning}`),
    ],
  };
}

/**
 * Imports `paths`; `onProgress({ index, total, name })` hears each file as the program
 * starts it. `lang` is the language for songs whose file neither says nor shows it.
 * Resolves to the command's answer { imported, duplicates, failed }.
 */
export async function importSongFiles(paths, { lang = null, onProgress = () => {} } = {}) {
  const stop = listenEvent('songs:import-progress', (p) => {
    if (p && Number.isInteger(p.index) && Number.isInteger(p.total)) onProgress(p);
  });
  try {
    return await invoke('import_songs', { paths, lang });
  } finally {
    stop();
  }
}
