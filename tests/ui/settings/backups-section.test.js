import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const { bridge } = await import('../fake-api.js');
const { openFileDialog, saveFileDialog } = await import('../../../ui/js/core/api.js');
const { openModal } = await import('../../../ui/js/components/modal.js');
const { watchLeaks } = await import('../leaks.js');
const { createBackupsSection, describeCounts, formatBytes, progressText, reasonLabel } = await import(
  '../../../ui/js/settings/backups-section.js'
);

const BACKUPS = [
  { id: '20270103-091500', time: '2027-01-03T09:15:00Z', reason: 'daily', counts: { songs: 73, events: 2, media: 5, bibles: 1 }, bytes: 12_900_000 },
  { id: '20270102-180000', time: '2027-01-02T18:00:00Z', reason: 'before-upgrade', counts: { songs: 70, events: 1, media: 1, bibles: 0 }, bytes: 2048 },
];
const FOLDER = { folder: 'data/backups', chosen: false, present: true, pendingRestore: null };

let section;
const mount = () => {
  section = createBackupsSection({ open: openModal });
  document.body.append(section.el);
  return section;
};
const button = (text, root = document) => [...root.querySelectorAll('button')].find((b) => b.textContent === text);
const rows = () => [...document.querySelectorAll('.settings-backup')];
const modalButton = (text) => [...document.querySelectorAll('.modal-actions button')].find((b) => b.textContent === text);
const modalText = () => document.querySelector('[role="dialog"]')?.textContent ?? '';
const status = () => document.querySelector('.settings-status[role="status"]').textContent;
const alertText = () => document.querySelector('[role="alert"]').textContent;

beforeEach(() => {
  bridge.reset();
  localStorage.clear();
  bridge.handle({ get_backup_settings: FOLDER, list_backups: BACKUPS });
});
afterEach(() => {
  section?.dispose();
  section = null;
  document.body.replaceChildren();
});

describe('the words of the Backups section', () => {
  it.each([
    [{ songs: 1, events: 0, media: 1, bibles: 2 }, '1 song, 0 events, 1 media file and 2 Bibles'],
    [{}, '0 songs, 0 events, 0 media files and 0 Bibles'],
  ])('counts %j', (counts, text) => expect(describeCounts(counts)).toBe(text));

  it.each([
    [500, '500 bytes'],
    [2048, '2.0 KB'],
    [12_900_000, '12.3 MB'],
    [2 * 1024 ** 3, '2.0 GB'],
  ])('sizes %d', (n, text) => expect(formatBytes(n)).toBe(text));

  it.each([
    [{ work: 'backup', stage: 'media', done: 12, total: 40 }, 'Copying media: 12 of 40'],
    [{ work: 'import', stage: 'archive', done: 50, total: 200 }, 'Reading and writing the library file: 25%'],
    [{ work: 'backup', stage: 'databases', done: 0, total: 0 }, 'Copying songs and events…'],
  ])('progress %j', (p, text) => expect(progressText(p)).toBe(text));

  it('names every reason the program gives', () => {
    for (const r of ['manual', 'daily', 'before-upgrade', 'before-restore', 'before-import', 'before-song-import', 'before-bible-import', 'before-reset'])
      expect(reasonLabel(r)).not.toBe(r);
  });
});

describe('the Backups section', () => {
  it('lists each backup with its date, reason, contents and size', async () => {
    mount();
    await vi.waitFor(() => expect(rows()).toHaveLength(2));
    expect(rows()[0].textContent).toContain('Daily · 73 songs, 2 events, 5 media files and 1 Bible · 12.3 MB');
    expect(rows()[1].textContent).toContain('Before an upgrade');
    expect(document.body.textContent).toContain(FOLDER.folder);
  });

  it('backs up now and says what the backup holds', async () => {
    bridge.handle('create_backup', { ...BACKUPS[0], reason: 'manual' });
    mount();
    await vi.waitFor(() => expect(rows()).toHaveLength(2));
    button('Back up now').click();
    await vi.waitFor(() => expect(status()).toBe('Backed up: 73 songs, 2 events, 5 media files and 1 Bible (12.3 MB).'));
    expect(bridge.calls).toContainEqual(['create_backup', { reason: 'manual' }]);
  });

  it('shows progress while the work runs and puts the buttons back after', async () => {
    let finish;
    bridge.handle('create_backup', () => new Promise((resolve) => (finish = resolve)));
    mount();
    await vi.waitFor(() => expect(rows()).toHaveLength(2));
    button('Back up now').click();
    await vi.waitFor(() => expect(button('Back up now').disabled).toBe(true));
    expect(button('Restore…', rows()[0]).disabled).toBe(true);
    bridge.fire('backup:progress', { work: 'backup', stage: 'media', done: 3, total: 5 });
    expect(document.body.textContent).toContain('Copying media: 3 of 5');
    expect(document.querySelector('progress').value).toBe(3);
    finish(BACKUPS[0]);
    await vi.waitFor(() => expect(button('Back up now').disabled).toBe(false));
    expect(document.querySelector('progress').hidden).toBe(true);
  });

  it('asks before a restore, naming the date and the contents, and says it finishes at the next start', async () => {
    bridge.handle('restore_backup', { restartNeeded: true });
    mount();
    await vi.waitFor(() => expect(rows()).toHaveLength(2));
    button('Restore…', rows()[0]).click();
    expect(modalText()).toContain('73 songs, 2 events, 5 media files and 1 Bible');
    expect(modalText()).toContain('2027');
    expect(modalText()).toContain('when Candlewick next starts');
    modalButton('Cancel').click();
    await vi.waitFor(() => expect(document.querySelector('[role="dialog"]')).toBeNull());
    expect(bridge.calls.some(([cmd]) => cmd === 'restore_backup')).toBe(false);

    button('Restore…', rows()[0]).click();
    bridge.handle('get_backup_settings', { ...FOLDER, pendingRestore: { what: 'backup', id: BACKUPS[0].id, time: BACKUPS[0].time, counts: BACKUPS[0].counts } });
    modalButton('Restore').click();
    await vi.waitFor(() => expect(status()).toContain('close Candlewick and open it again'));
    expect(bridge.calls).toContainEqual(['restore_backup', { id: BACKUPS[0].id }]);
    expect(document.body.textContent).toContain('Waiting for a restart');
    expect(button('Cancel the restore')).toBeDefined();
  });

  it('deletes a backup after asking', async () => {
    mount();
    await vi.waitFor(() => expect(rows()).toHaveLength(2));
    button('Delete', rows()[1]).click();
    bridge.handle('list_backups', [BACKUPS[0]]);
    modalButton('Delete').click();
    await vi.waitFor(() => expect(rows()).toHaveLength(1));
    expect(bridge.calls).toContainEqual(['delete_backup', { id: BACKUPS[1].id }]);
  });

  it('says so when the chosen folder is not there', async () => {
    bridge.handle('get_backup_settings', { ...FOLDER, folder: '/media/usb/backups', chosen: true, present: false });
    mount();
    await vi.waitFor(() => expect(alertText()).toContain('The backup folder /media/usb/backups is not there'));
    expect(bridge.calls.some(([cmd]) => cmd === 'list_backups')).toBe(false);
  });

  it('says the error of a backup that failed in full', async () => {
    bridge.handle('create_backup', new Error('Could not make a backup in /media/usb: No space left on device (os error 28)'));
    mount();
    await vi.waitFor(() => expect(rows()).toHaveLength(2));
    button('Back up now').click();
    await vi.waitFor(() => expect(alertText()).toBe('Could not make a backup in /media/usb: No space left on device (os error 28)'));
  });

  it('chooses another folder from the keyboard', async () => {
    mount();
    const input = document.querySelector('input[aria-label="Backup folder"]');
    input.value = '/media/usb/backups';
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await vi.waitFor(() => expect(bridge.calls).toContainEqual(['set_backup_folder', { folder: '/media/usb/backups' }]));
  });

  it('exports the library with the console settings of this window', async () => {
    localStorage.setItem('display', '{"font":"Noto Sans"}');
    saveFileDialog.mockResolvedValueOnce('Exports/church');
    bridge.handle('export_library', { path: 'Exports/church.cwlibrary', bytes: 4096, counts: BACKUPS[0].counts });
    mount();
    button('Export library…').click();
    await vi.waitFor(() => expect(status()).toContain('Saved 73 songs'));
    expect(bridge.calls).toContainEqual(['export_library', { path: 'Exports/church.cwlibrary', pageSettings: { display: '{"font":"Noto Sans"}' } }]);
  });

  it('imports a library after saying exactly what it replaces', async () => {
    openFileDialog.mockResolvedValueOnce(['/media/usb/church.cwlibrary']);
    bridge.handle({
      inspect_library: { program: '0.1.0', created: '2027-01-01T10:00:00Z', counts: { songs: 500, events: 9, media: 40, bibles: 3 }, bytes: 3_000_000, pageSettings: true, current: { songs: 73, events: 2, media: 5, bibles: 1 } },
      import_library: { restartNeeded: true, pageSettings: { display: '{"font":"Gentium"}' } },
    });
    mount();
    button('Import library…').click();
    await vi.waitFor(() => expect(modalText()).toContain('500 songs, 9 events, 40 media files and 3 Bibles'));
    expect(modalText()).toContain('It replaces everything here now: 73 songs, 2 events, 5 media files and 1 Bible');
    expect(modalText()).toContain('display and screen settings');
    modalButton('Import').click();
    await vi.waitFor(() => expect(status()).toContain('close Candlewick and open it again'));
    expect(localStorage.getItem('display')).toBe('{"font":"Gentium"}');
  });

  it('a refused library file is said and nothing is imported', async () => {
    openFileDialog.mockResolvedValueOnce(['/tmp/evil.cwlibrary']);
    bridge.handle('inspect_library', new Error('The library file evil.cwlibrary cannot be imported: it holds "../x", which no library file holds.'));
    mount();
    button('Import library…').click();
    await vi.waitFor(() => expect(alertText()).toContain('evil.cwlibrary cannot be imported'));
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(bridge.calls.some(([cmd]) => cmd === 'import_library')).toBe(false);
  });

  it('leaves nothing behind when it goes', async () => {
    const leaks = watchLeaks({ counters: { 'bridge listeners': () => bridge.listening() } });
    const s = createBackupsSection({ open: openModal });
    document.body.append(s.el);
    await vi.waitFor(() => expect(s.el.querySelectorAll('.settings-backup')).toHaveLength(2));
    await s.refresh();
    s.dispose();
    leaks.assertNone();
  });
});
