// Exporting songs as OpenLyrics files, so a church can take its songs to another program:
// the song shown, the songs the list shows (a search chooses them), or the whole library,
// into a folder or one zip file. The files are written by the program (export_songs).
//
//   exportChoices({ song, listed })  → the choices the dialog offers, [{ value, label, ids }]
//   exportPath(path)                 → where the files go: a .zip as chosen, else that folder
//   openSongExport({ song, listed, onDone }) → the dialog; onDone(text) hears the outcome
import { h } from '../core/dom.js';
import { invoke, saveFileDialog } from '../core/api.js';
import { openModal } from '../components/modal.js';

const songs = (n) => `${n} ${n === 1 ? 'song' : 'songs'}`;

export function exportChoices({ song = null, listed = [] } = {}) {
  const out = [];
  if (song?.id != null) out.push({ value: 'song', label: `This song: ${song.title ?? ''}`, ids: [song.id] });
  if (listed.length > 1) out.push({ value: 'listed', label: `The ${songs(listed.length)} in the list`, ids: listed.map((s) => s.id) });
  out.push({ value: 'all', label: 'Every song in the library', ids: null });
  return out;
}

/** A name ending in .zip makes one zip file; any other name is a folder of files. */
export function exportPath(path) {
  return String(path ?? '').trim();
}

export function openSongExport({ song = null, listed = [], onDone = () => {} } = {}) {
  const choices = exportChoices({ song, listed });
  let chosen = choices[choices.length > 1 && choices[0].value === 'song' && listed.length > 1 ? 1 : 0].value;
  return openModal({
    title: 'Export songs',
    build(body) {
      const group = h('div', { class: 'export-choices', role: 'radiogroup', 'aria-label': 'Songs to export' });
      for (const c of choices) {
        const radio = h('input', { type: 'radio', name: 'song-export', value: c.value, checked: c.value === chosen });
        radio.addEventListener('change', () => {
          if (radio.checked) chosen = c.value;
        });
        group.append(h('label', { class: 'export-choice' }, radio, ' ', c.label));
      }
      body.append(
        group,
        h(
          'p',
          { class: 'dim' },
          'The songs are written as OpenLyrics files, with their chords, transliteration, authors, copyright and CCLI number. Name a file ending in .zip to get one zip file; any other name makes a folder of files.',
        ),
      );
    },
    actions: [
      { label: 'Cancel', onClick: (close) => close() },
      {
        label: 'Export…',
        primary: true,
        onClick: async (close) => {
          const choice = choices.find((c) => c.value === chosen) ?? choices[0];
          const picked = await saveFileDialog({ title: 'Export the songs to', defaultName: 'Songs.zip', filters: [] });
          const path = exportPath(picked);
          if (!path) return;
          close();
          onDone('Exporting the songs…');
          try {
            const n = await invoke('export_songs', { ids: choice.ids, path });
            onDone(`Exported ${songs(n)} to ${path}.`);
          } catch (error) {
            onDone(`The songs could not be exported: ${error?.message ?? error}`);
          }
        },
      },
    ],
  });
}
