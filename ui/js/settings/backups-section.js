// Settings › Backups: the backups the program keeps (each day it is used, before an upgrade,
// an import, a reset or a restore, and on "Back up now"), restoring and deleting one, the
// folder they go to, and the whole library in one file for another computer.
//
// A restore (or an imported library) is put in place when Candlewick next starts, before
// anything is opened: until then the library goes on as it is, and the section says so.
//
//   createBackupsSection({ open }) → { el, refresh(), dispose() }
//     open: the modal opener (openModal), handed in so tests and the dialog share one
//   describeCounts(counts)      → "73 songs, 2 events, 5 media files and 1 Bible"
//   formatBytes(n)              → "12.3 MB"
//   reasonLabel(reason)         → "Before restore"
//   progressText(payload)       → "Copying media: 12 of 40"
//   pageSettings(), applyPageSettings(settings)  → the console's own settings in local storage
import { createDisposables, h, listen } from '../core/dom.js';
import { invoke, listen as listenEvent, openFileDialog, saveFileDialog } from '../core/api.js';
import { setPref } from '../core/prefs.js';
import { confirmDialog } from '../components/form.js';

const REASONS = {
  manual: 'Backed up by hand',
  daily: 'Daily',
  'before-upgrade': 'Before an upgrade',
  'before-restore': 'Before restore',
  'before-import': 'Before a library import',
  'before-song-import': 'Before a song import',
  'before-bible-import': 'Before a Bible import',
  'before-reset': 'Before a reset',
};

const STAGES = {
  databases: 'Copying songs and events',
  media: 'Copying media',
  bibles: 'Copying Bibles',
  archive: 'Reading and writing the library file',
  check: 'Checking',
};

const WORK = { backup: 'Backing up', restore: 'Preparing the restore', export: 'Exporting', import: 'Importing', check: 'Checking' };

const LIBRARY_FILTER = [{ name: 'Candlewick library', extensions: ['cwlibrary'] }];

const RESTART_TEXT = 'The restore is put in place when Candlewick next starts: close Candlewick and open it again. Changes made before then are not kept.';

export function reasonLabel(reason) {
  return REASONS[reason] ?? String(reason ?? '');
}

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

export function describeCounts(counts = {}) {
  const parts = [
    plural(Number(counts.songs ?? 0), 'song', 'songs'),
    plural(Number(counts.events ?? 0), 'event', 'events'),
    plural(Number(counts.media ?? 0), 'media file', 'media files'),
    plural(Number(counts.bibles ?? 0), 'Bible', 'Bibles'),
  ];
  return `${parts.slice(0, -1).join(', ')} and ${parts[parts.length - 1]}`;
}

export function formatBytes(n) {
  const value = Number(n) || 0;
  if (value < 1024) return `${value} bytes`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let v = value / 1024;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i += 1;
  }
  return `${v >= 100 ? Math.round(v) : v.toFixed(1)} ${units[i]}`;
}

export function formatTime(iso) {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return String(iso ?? '');
  return d.toLocaleString('en-GB', { weekday: 'short', day: 'numeric', month: 'long', year: 'numeric', hour: '2-digit', minute: '2-digit' });
}

export function progressText(p) {
  if (!p) return '';
  const what = STAGES[p.stage] ?? WORK[p.work] ?? 'Working';
  if (p.stage === 'archive' && p.total > 0 && p.done > p.total / 100) return `${what}: ${Math.min(100, Math.round((100 * p.done) / p.total))}%`;
  return p.total > 0 ? `${what}: ${p.done} of ${p.total}` : `${what}…`;
}

// The console's own settings (display, screens, fonts, layout): everything in local storage.
export function pageSettings(storage = globalThis.localStorage) {
  const out = {};
  try {
    for (let i = 0; i < storage.length; i += 1) {
      const key = storage.key(i);
      if (key != null) out[key] = storage.getItem(key);
    }
  } catch {
    // Storage refused: the library goes without them.
  }
  return out;
}

export function applyPageSettings(settings) {
  if (!settings || typeof settings !== 'object') return 0;
  let n = 0;
  for (const [key, value] of Object.entries(settings)) {
    if (typeof value === 'string' && setPref(key, value)) n += 1;
  }
  return n;
}

const errorText = (error) => error?.message ?? String(error);
const hint = (text) => h('p', { class: 'settings-hint' }, text);

export function createBackupsSection({ open }) {
  const bag = createDisposables();
  const status = h('p', { class: 'settings-status', role: 'status' });
  const problem = h('p', { class: 'settings-status form-error', role: 'alert' });
  const progress = h('progress', { class: 'settings-progress', max: 1, value: 0, hidden: true });
  const progressLine = h('p', { class: 'settings-hint', 'aria-live': 'polite' });
  const list = h('div', { class: 'settings-section settings-backups', role: 'list', 'aria-label': 'Backups' });
  const pending = h('div', { class: 'settings-update' });
  const folderText = h('span', { class: 'settings-value' });
  const folderInput = h('input', { type: 'text', class: 'input', 'aria-label': 'Backup folder', placeholder: '/media/usb/Candlewick backups', spellcheck: false });
  const useFolder = h('button', { type: 'button', class: 'btn' }, 'Use this folder');
  const useDefault = h('button', { type: 'button', class: 'btn' }, 'Use the data folder');
  const backUpNow = h('button', { type: 'button', class: 'btn primary' }, 'Back up now');
  const exportButton = h('button', { type: 'button', class: 'btn' }, 'Export library…');
  const importButton = h('button', { type: 'button', class: 'btn' }, 'Import library…');
  const buttons = [useFolder, useDefault, backUpNow, exportButton, importButton];

  let busy = false;
  let disposed = false;
  // The list's and the waiting restore's own listeners, dropped with them at each redraw.
  let rowsBag = createDisposables();
  let pendingBag = createDisposables();
  bag.add(() => {
    rowsBag.dispose();
    pendingBag.dispose();
  });

  function say(text, isProblem = false) {
    status.textContent = isProblem ? '' : text;
    problem.textContent = isProblem ? text : '';
  }

  function setBusy(on) {
    busy = on;
    for (const b of [...buttons, ...list.querySelectorAll('button')]) b.disabled = on;
    progress.hidden = !on;
    if (!on) {
      progressLine.textContent = '';
      progress.value = 0;
    }
  }

  // One piece of long work at a time; its errors are said in full.
  async function work(label, fn) {
    if (busy) return;
    setBusy(true);
    say('');
    progressLine.textContent = `${label}…`;
    try {
      await fn();
    } catch (error) {
      say(errorText(error), true);
    } finally {
      if (!disposed) setBusy(false);
    }
  }

  bag.add(
    listenEvent('backup:progress', (p) => {
      if (!busy || !p) return;
      progressLine.textContent = progressText(p);
      progress.max = Math.max(1, Number(p.total) || 1);
      progress.value = Math.min(progress.max, Number(p.done) || 0);
    }),
  );

  function drawPending(note) {
    pending.replaceChildren();
    pendingBag.dispose();
    pendingBag = createDisposables();
    if (!note) return;
    const cancel = h('button', { type: 'button', class: 'btn' }, 'Cancel the restore');
    pendingBag.add(
      listen(cancel, 'click', () =>
        work('Cancelling', async () => {
          await invoke('cancel_restore');
          say('The restore was cancelled. The library stays as it is.');
          await refresh();
        }),
      ),
    );
    const from = note.what === 'archive' ? `the library file ${note.file ?? ''}` : `the backup of ${formatTime(note.time)}`;
    pending.append(
      h('p', { class: 'settings-update-title' }, `Waiting for a restart: ${from}`),
      hint(`${describeCounts(note.counts)}. ${RESTART_TEXT}`),
      cancel,
    );
  }

  function backupRow(b) {
    const restore = h('button', { type: 'button', class: 'btn', 'aria-label': `Restore the backup of ${formatTime(b.time)}` }, 'Restore…');
    const remove = h('button', { type: 'button', class: 'btn', 'aria-label': `Delete the backup of ${formatTime(b.time)}` }, 'Delete');
    rowsBag.add(
      listen(restore, 'click', async () => {
        const yes = await confirmDialog({
          openModal: open,
          title: 'Restore this backup?',
          confirmLabel: 'Restore',
          build: (body) =>
            body.append(
              h('p', {}, `The backup of ${formatTime(b.time)} (${reasonLabel(b.reason).toLowerCase()}) holds ${describeCounts(b.counts)}.`),
              h('p', {}, 'It replaces all songs, events, run sheets, themes, media and Bibles. Your library as it is now is backed up first ("Before restore"), so this can be undone.'),
              h('p', {}, RESTART_TEXT),
            ),
        });
        if (!yes) return;
        await work('Preparing the restore', async () => {
          await invoke('restore_backup', { id: b.id });
          await refresh();
          say(`Ready. ${RESTART_TEXT}`);
        });
      }),
    );
    rowsBag.add(
      listen(remove, 'click', async () => {
        const yes = await confirmDialog({
          openModal: open,
          title: 'Delete this backup?',
          confirmLabel: 'Delete',
          build: (body) => body.append(h('p', {}, `The backup of ${formatTime(b.time)} (${describeCounts(b.counts)}) is deleted. Your library is not touched.`)),
        });
        if (!yes) return;
        await work('Deleting', async () => {
          await invoke('delete_backup', { id: b.id });
          await refresh();
          say('The backup was deleted.');
        });
      }),
    );
    return h(
      'div',
      { class: 'settings-card settings-backup', role: 'listitem', dataset: { id: b.id } },
      h('h4', {}, formatTime(b.time)),
      h('p', { class: 'settings-hint' }, `${reasonLabel(b.reason)} · ${describeCounts(b.counts)} · ${formatBytes(b.bytes)}`),
      h('div', { class: 'settings-buttons' }, restore, remove),
    );
  }

  async function refresh() {
    const settings = await invoke('get_backup_settings');
    if (disposed) return;
    folderText.textContent = settings?.folder ?? '';
    drawPending(settings?.pendingRestore ?? null);
    if (settings && settings.present === false) {
      rowsBag.dispose();
      rowsBag = createDisposables();
      list.replaceChildren();
      say(`The backup folder ${settings.folder} is not there. Connect the drive it is on, or choose another folder below.`, true);
      return;
    }
    const backups = (await invoke('list_backups')) ?? [];
    if (disposed) return;
    rowsBag.dispose();
    rowsBag = createDisposables();
    list.replaceChildren(...(backups.length ? backups.map(backupRow) : [hint('No backups yet. One is made each day Candlewick is used.')]));
    for (const b of list.querySelectorAll('button')) b.disabled = busy;
  }

  const hook = (...undos) => undos.forEach((u) => bag.add(u));
  hook(
    listen(backUpNow, 'click', () =>
      work('Backing up', async () => {
        const made = await invoke('create_backup', { reason: 'manual' });
        await refresh();
        say(`Backed up: ${describeCounts(made?.counts)} (${formatBytes(made?.bytes)}).`);
      }),
    ),
    listen(useFolder, 'click', () =>
      work('Choosing the folder', async () => {
        const folder = folderInput.value.trim();
        if (!folder) throw 'Type the full path of the folder, for example on a USB drive or a synced folder.';
        await invoke('set_backup_folder', { folder });
        folderInput.value = '';
        await refresh();
        say(`Backups now go to ${folder}.`);
      }),
    ),
    listen(folderInput, 'keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        useFolder.click();
      }
    }),
    listen(useDefault, 'click', () =>
      work('Choosing the folder', async () => {
        await invoke('set_backup_folder', { folder: null });
        await refresh();
        say('Backups now go to the data folder.');
      }),
    ),
    listen(exportButton, 'click', async () => {
      const chosen = await saveFileDialog({ title: 'Export library', defaultName: 'Candlewick library.cwlibrary', filters: LIBRARY_FILTER });
      if (!chosen) return;
      const path = chosen.toLowerCase().endsWith('.cwlibrary') ? chosen : `${chosen}.cwlibrary`;
      await work('Exporting', async () => {
        const done = await invoke('export_library', { path, pageSettings: pageSettings() });
        say(`Saved ${describeCounts(done?.counts)} (${formatBytes(done?.bytes)}) in ${path}.`);
      });
    }),
    listen(importButton, 'click', async () => {
      let path;
      try {
        [path] = await openFileDialog({ title: 'Import library', filters: LIBRARY_FILTER });
      } catch (error) {
        say(errorText(error), true);
        return;
      }
      if (!path) return;
      let seen = null;
      await work('Checking the file', async () => {
        seen = await invoke('inspect_library', { path });
      });
      if (!seen) return;
      const yes = await confirmDialog({
        openModal: open,
        title: 'Replace the whole library?',
        confirmLabel: 'Import',
        build: (body) =>
          body.append(
            h('p', {}, `The file holds ${describeCounts(seen.counts)} (${formatBytes(seen.bytes)}), exported by Candlewick ${seen.program} on ${formatTime(seen.created)}.`),
            h('p', {}, `It replaces everything here now: ${describeCounts(seen.current)}, with their run sheets and themes${seen.pageSettings ? ', and the display and screen settings of this window' : ''}.`),
            h('p', {}, 'Your library as it is now is backed up first ("Before a library import").'),
            h('p', {}, RESTART_TEXT),
          ),
      });
      if (!yes) return;
      await work('Importing', async () => {
        const done = await invoke('import_library', { path });
        applyPageSettings(done?.pageSettings);
        await refresh();
        say(`Ready. ${RESTART_TEXT}`);
      });
    }),
  );

  const el = h(
    'div',
    { class: 'settings-backups-page' },
    h(
      'section',
      { class: 'settings-section' },
      h('h3', {}, 'Backups'),
      hint('Songs, events, run sheets, themes, media and Bibles are backed up each day Candlewick is used, and before each upgrade, import, reset and restore. Kept: every backup of the last day, then one a day for a week, one a week for a month and one a month for a year; those before an upgrade for 90 days.'),
      h('div', { class: 'settings-buttons' }, backUpNow),
      progress,
      progressLine,
      status,
      problem,
      pending,
      list,
    ),
    h(
      'section',
      { class: 'settings-section' },
      h('h3', {}, 'Backup folder'),
      h('div', { class: 'display-row' }, h('span', { class: 'display-label' }, 'Now'), folderText),
      hint('Another folder, such as a USB drive or a synced folder, keeps the backups off this computer. If it is not there when a backup is due, you are told; nothing is skipped quietly.'),
      h('div', { class: 'display-row' }, h('span', { class: 'display-label' }, 'Folder'), folderInput),
      h('div', { class: 'settings-buttons' }, useFolder, useDefault),
    ),
    h(
      'section',
      { class: 'settings-section' },
      h('h3', {}, 'Move to another computer'),
      hint('"Export library…" writes one file with everything: songs, events, themes, media, Bibles and the display and screen settings. On the other computer, "Import library…" checks the file and says what it will replace before it does.'),
      h('div', { class: 'settings-buttons' }, exportButton, importButton),
    ),
  );

  refresh().catch((error) => say(errorText(error), true));

  return {
    el,
    refresh,
    dispose() {
      disposed = true;
      bag.dispose();
    },
  };
}
