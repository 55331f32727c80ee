// Printing a run sheet and saving it as text. The text file is composed by the backend; the
// printed sheet is built in this page (into #print-sheet, which only the print style sheet
// shows) so it can use the console's fonts for Tamil and Malayalam and stack chords over
// their syllables.
import { h } from '../core/dom.js';
import { invoke, printPage, saveFileDialog } from '../core/api.js';
import { openModal } from '../components/modal.js';
import { errorLine } from '../components/form.js';
import { allTransposes, getTranspose } from '../live/transpose.js';
import { kindLabel, subtitleDetail } from './event-live.js';

export const LEVELS = [
  { value: 'outline', label: 'The run sheet only' },
  { value: 'lyrics', label: 'With song lyrics and slide text' },
  { value: 'chords', label: 'With lyrics, chords and slide text' },
];

/** The file name offered for an event's text export. */
export function suggestedFileName(name) {
  const clean = String(name ?? '').replace(/[\\/:*?"<>|]/g, '-').trim();
  return `${clean || 'Run sheet'}.txt`;
}

/** What the print dialog offers to save the printed sheet as: the event's name and date. */
export function printFileName(event) {
  const name = suggestedFileName(event?.name).slice(0, -'.txt'.length);
  return event?.date ? `${name} ${event.date}` : name;
}

/** The path with ".txt" added unless it already ends so (in any letter case). */
export function withTxt(path) {
  return /\.txt$/i.test(path) ? path : `${path}.txt`;
}

// ---- the printable sheet ---------------------------------------------------------------------

function songDetails(song) {
  return [song.key ? `key ${song.key}` : null, song.author || null].filter(Boolean).join(', ');
}

function chordLine(line, lang) {
  return h(
    'div',
    { class: 'ps-chords' },
    (line.segments ?? []).map((s) =>
      h('span', { class: 'ps-seg' }, h('b', { class: 'ps-chord' }, s.chord ?? '\u00a0'), h('span', { class: 'ps-words', lang }, s.text ?? '')),
    ),
  );
}

function songBlocks(song, withChords) {
  return (song.slides ?? []).map((slide) => {
    const lines = (slide.lines ?? []).filter((line) => String(line.text ?? '').trim() !== '' || (line.segments ?? []).some((s) => s.chord));
    return h(
      'div',
      { class: 'ps-block' },
      h('div', { class: 'ps-label' }, slide.label ?? ''),
      lines.map((line) => (withChords && (line.segments ?? []).some((s) => s.chord) ? chordLine(line, song.lang) : h('div', { class: 'ps-line', lang: song.lang }, line.text ?? ''))),
    );
  });
}

/**
 * Builds the printable sheet for an event and its resolved items. `getSong(id, transpose)`
 * answers get_song (unsplit, in the chosen key); a song that fails to load is left without
 * details, as a deleted one is.
 */
export async function buildPrintSheet({ event, items, level, getSong }) {
  const withLyrics = level !== 'outline';
  const withChords = level === 'chords';
  const rows = [];
  for (const item of items) {
    const head = h('div', { class: 'ps-head' }, h('span', { class: 'ps-kind' }, kindLabel(item.kind)), h('span', { class: 'ps-title', lang: item.lang || null }, item.title ?? ''));
    const parts = [head];
    if (item.kind === 'song' && !item.missing && item.song_id != null) {
      let song = null;
      try {
        song = await getSong(item.song_id, getTranspose(item.song_id) || null);
      } catch {
        song = null;
      }
      if (song) {
        const details = songDetails(song);
        if (details) head.append(h('span', { class: 'ps-details' }, details));
        if (withLyrics) parts.push(...songBlocks(song, withChords));
      }
    } else if (['bible', 'clock', 'timer'].includes(item.kind)) {
      head.append(h('span', { class: 'ps-details' }, subtitleDetail(item.subtitle)));
    } else if (item.kind === 'slide' && withLyrics) {
      const lang = item.lang || 'en';
      parts.push(h('div', { class: 'ps-block' }, String(item.body ?? '').split('\n').map((t) => h('div', { class: 'ps-line', lang }, t || '\u00a0'))));
    }
    rows.push(h('li', { class: 'ps-item' }, parts));
  }
  return [h('h1', { class: 'ps-name' }, event.name ?? ''), event.date ? h('div', { class: 'ps-date' }, event.date) : null, h('ol', { class: 'ps-items' }, rows)];
}

function printSheetElement() {
  let sheet = document.getElementById('print-sheet');
  if (!sheet) {
    sheet = h('div', { id: 'print-sheet', 'aria-hidden': 'true' });
    document.body.append(sheet);
  }
  return sheet;
}

// ---- the dialog ---------------------------------------------------------------------------------

/** openRunSheetExport({ event, items }): the "Print or save" dialog of the Events tab. */
export function openRunSheetExport({ event, items, print = printPage }) {
  let level = 'lyrics';
  let busy = false;
  let status = null;
  let error = null;

  async function once(fn) {
    if (busy) return;
    busy = true;
    error.textContent = '';
    status.textContent = '';
    try {
      await fn();
    } catch (e) {
      error.textContent = String(e?.message ?? e);
    } finally {
      busy = false;
    }
  }

  const saveText = () =>
    once(async () => {
      const path = await saveFileDialog({ title: 'Save run sheet', defaultName: suggestedFileName(event.name), filters: [{ name: 'Text file', extensions: ['txt'] }] });
      if (!path) return;
      const content = await invoke('export_run_sheet_text', {
        eventId: event.id,
        includeLyrics: level !== 'outline',
        includeChords: level === 'chords',
        transposes: allTransposes(),
      });
      await invoke('save_text_file', { path: withTxt(path), content });
      status.textContent = 'Saved.';
    });

  const printSheet = (close) =>
    once(async () => {
      const content = await buildPrintSheet({
        event,
        items,
        level,
        getSong: (id, transpose) => invoke('get_song', { id, maxLines: null, transpose }),
      });
      // The dialog goes first: it must not be on the printed page.
      close();
      const sheet = printSheetElement();
      sheet.replaceChildren(...content.filter(Boolean));
      try {
        await print({ title: event.name || 'Run sheet', fileName: printFileName(event) });
      } finally {
        sheet.replaceChildren();
      }
    });

  return openModal({
    title: `Print or save \u201c${event.name}\u201d`,
    build(body) {
      const group = h('fieldset', { class: 'export-levels' }, h('legend', null, 'Include'));
      for (const choice of LEVELS) {
        const radio = h('input', { type: 'radio', name: 'export-level', value: choice.value, checked: choice.value === level });
        radio.addEventListener('change', () => (level = choice.value)); // goes with the dialog
        group.append(h('label', { class: 'radio' }, radio, ` ${choice.label}`));
      }
      status = h('p', { class: 'dialog-note', role: 'status' });
      error = errorLine();
      body.append(
        group,
        h('p', { class: 'dialog-note' }, 'Print opens the system print dialog, where you can also choose Save as PDF. Songs use the key chosen for them in the song list.'),
        status,
        error,
      );
    },
    actions: [
      { label: 'Close', onClick: (close) => close() },
      { label: 'Save as text file', onClick: () => saveText() },
      { label: 'Print or save as PDF', primary: true, onClick: (close) => printSheet(close) },
    ],
  });
}
