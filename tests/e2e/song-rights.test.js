// A song's licence number and copyright from the editor to the screens, the song usage it
// leaves behind, Settings › Song usage with its CSV, and the OpenLyrics export, through the
// program in its browser shell.
import fs from 'node:fs';
import path from 'node:path';
import { test, expect, call } from './fixtures.js';

test.use({ displays: '1920x1080+0+0,1280x1024+1920+0' });

const SHOTS = 'test-results/song-rights';
const today = () => {
  const d = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
};

async function openSettings(page, section) {
  await page.locator('#btn-settings').click();
  const dialog = page.getByRole('dialog', { name: 'Settings' });
  await expect(dialog).toBeVisible();
  if (section) await dialog.getByRole('tab', { name: section }).click();
  return dialog;
}

test('a song with its CCLI number and copyright shows its line on the last slide on a screen, and counts once', async ({ console: page }) => {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();

  // The church's licence number, once, in Settings › General.
  const settings = await openSettings(page);
  await settings.getByLabel('CCLI licence number').fill('1234567');
  await settings.getByRole('button', { name: 'Close' }).click();

  // The song, written in the editor with its number and copyright beside the author.
  await page.keyboard.press('Control+2');
  await page.getByRole('button', { name: 'New song' }).click();
  const editor = page.getByRole('dialog', { name: 'New song' });
  await editor.getByLabel('Title').fill('Lanterns, "Old" Hymn');
  await editor.getByLabel('Author').fill('J. Newton');
  await editor.getByLabel('CCLI number').fill('22025');
  await editor.getByLabel('Copyright').fill('Words: public domain');
  // Two stanzas pasted at once become two slides.
  await editor.locator('.card-lyrics').first().evaluate((el) => {
    const data = new DataTransfer();
    data.setData('text/plain', 'Amazing grace how sweet the sound\n\nI once was lost but now am found');
    el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });
  await expect(editor.locator('.song-card')).toHaveCount(2);
  await editor.getByRole('button', { name: 'Save' }).click();
  await expect(editor).toBeHidden();
  const id = (await call(page, 'search_songs', { query: 'lanterns', lang: null })).value[0].id;
  const song = await call(page, 'get_song', { id, maxLines: null, transpose: null });
  expect([song.value.ccli, song.value.copyright]).toEqual(['22025', 'Words: public domain']);

  const slides = page.locator('.slide-list .row');
  await expect(slides).toHaveCount(2);
  // Live without a screen: only the console's previews show it, which is no use.
  await slides.nth(0).click();
  await expect(page.locator('#view-songs .live-line .live-text')).toContainText('slide 1');
  expect((await call(page, 'song_usage', { from: today(), to: today() })).value).toEqual([]);

  const [output] = await Promise.all([page.waitForEvent('popup'), page.locator('#btn-output').click()]);
  const stage = output.locator('#stage');
  await expect(stage).toContainText('Amazing grace');
  // The first slide has no copyright line in the built-in Default theme; the last one does.
  await expect(stage.locator('.layer-copyright')).toHaveCount(0);
  await slides.nth(1).click();
  await expect(stage).toContainText('I once was lost');
  await expect(stage.locator('.layer-copyright')).toHaveText('© Words: public domain · CCLI Song # 22025 · CCLI Licence # 1234567');
  await output.screenshot({ path: `${SHOTS}/screen-last-slide.png` });

  // The screen opened while the song was live: one use, however often it goes live today.
  await slides.nth(0).click();
  await slides.nth(1).click();
  await expect
    .poll(async () => (await call(page, 'song_usage', { from: today(), to: today() })).value.map((r) => [r.title, r.ccli, r.uses]))
    .toEqual([['Lanterns, "Old" Hymn', '22025', 1]]);
});

test('Settings › Song usage: the report, its CSV, the numbers to paste and deleting old uses', async ({ console: page, app }) => {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
  const add = async (title, ccli) => (await call(page, 'create_song', { song: { title, lang: 'en', body: 'La la', ccli } })).value;
  const holy = await add('Holy, Holy, Holy', '1156');
  const malayalam = (await call(page, 'create_song', { song: { title: 'യേശു എൻ രക്ഷകൻ', lang: 'ml', body: 'യേശു', ccli: '7001' } })).value;
  for (const [songId, eventId] of [[holy, 1], [holy, 2], [holy, 2], [malayalam, 1]]) {
    expect((await call(page, 'record_song_use', { songId, eventId })).ok).toBe(true);
  }

  for (const mode of ['Light', 'Dark']) {
    const settings = await openSettings(page);
    await settings.getByRole('button', { name: 'Colour mode' }).click();
    await page.locator('.select-popup .row', { hasText: mode }).click();
    await settings.getByRole('tab', { name: 'Song usage' }).click();
    const usage = settings.locator('[data-page="usage"]');
    await expect(usage.locator('tbody tr')).toHaveCount(2);
    await expect(usage.locator('tbody tr').first().locator('td')).toHaveText(['Holy, Holy, Holy', '1156', '2', /^\d{4}-\d\d-\d\d \d\d:\d\d$/]);
    await expect(usage.locator('.usage-summary')).toHaveText('2 songs, 3 uses.');
    await expect(usage.getByLabel('CCLI numbers of the period')).toHaveValue('1156\n7001');
    await settings.screenshot({ path: `${SHOTS}/settings-song-usage-${mode.toLowerCase()}.png` });
    if (mode === 'Light') await settings.getByRole('button', { name: 'Close' }).click();
  }
  const settings = page.getByRole('dialog', { name: 'Settings' });
  const usage = settings.locator('[data-page="usage"]');

  // The CSV, where the operator says (the browser shell asks with a prompt).
  const target = path.join(app.dataDir, 'march');
  page.once('dialog', (d) => d.accept(target));
  await usage.getByRole('button', { name: 'Export CSV…' }).click();
  await expect(usage.locator('.usage-status')).toHaveText(`Saved ${target}.csv.`);
  const csv = fs.readFileSync(`${target}.csv`, 'utf8').replace(/\d{4}-\d\d-\d\d \d\d:\d\d:\d\d/g, 'WHEN');
  expect(csv).toBe('\ufeffTitle,CCLI number,Times used,Last used\r\n"Holy, Holy, Holy",1156,2,WHEN\r\nയേശു എൻ രക്ഷകൻ,7001,1,WHEN\r\n');

  // Deleting before tomorrow removes today's uses too, after asking.
  const tomorrow = new Date(Date.now() + 86400000);
  const two = (n) => String(n).padStart(2, '0');
  await usage.getByLabel('Delete usage before').fill(`${tomorrow.getFullYear()}-${two(tomorrow.getMonth() + 1)}-${two(tomorrow.getDate())}`);
  await usage.getByRole('button', { name: 'Delete usage before…' }).click();
  await page.getByRole('dialog', { name: 'Delete song usage' }).getByRole('button', { name: 'Delete' }).click();
  await expect(usage).toContainText('Removed 3 uses.');
  await expect(usage.locator('tbody tr td')).toHaveText(['No songs were shown in this period.']);
});

test('Export… writes the whole library as OpenLyrics into one zip, and a folder imports back as the same songs', async ({ console: page, app }) => {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
  await page.keyboard.press('Control+2');
  const zip = path.join(app.dataDir, 'all-songs.zip');
  await page.getByRole('button', { name: 'Export…' }).click();
  const dialog = page.getByRole('dialog', { name: 'Export songs' });
  await dialog.getByLabel('Every song in the library').check();
  page.once('dialog', (d) => {
    expect(d.defaultValue()).toBe('Songs.zip');
    d.accept(zip);
  });
  await dialog.getByRole('button', { name: 'Export…' }).click();
  const all = (await call(page, 'search_songs', { query: '', lang: null })).value;
  await expect(page.locator('#songs-import-status')).toHaveText(`Exported ${all.length} songs to ${zip}.`);
  expect(fs.readFileSync(zip).subarray(0, 2).toString()).toBe('PK');

  // Into a folder, then back in: every file is a song the library already has.
  const folder = path.join(app.dataDir, 'exported');
  expect((await call(page, 'export_songs', { ids: null, path: folder })).value).toBe(all.length);
  const files = fs.readdirSync(folder).map((f) => path.join(folder, f));
  expect(files).toHaveLength(all.length);
  const back = await call(page, 'import_songs', { paths: files, lang: null });
  expect(back.value.failed).toEqual([]);
  expect(back.value.imported).toEqual([]);
  expect(back.value.duplicates).toHaveLength(all.length);
});
