// Importing song files through the Songs tab in the browser shell: the program reads them
// in its own process, the console shows progress and a summary, and the songs are found
// by search at once.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test, expect, call, record, heard, chooseFiles } from './fixtures.js';

const OPENLYRICS = `<?xml version="1.0" encoding="UTF-8"?>
<song xmlns="http://openlyrics.info/namespace/2009/song" version="0.9">
  <properties>
    <titles><title>Lantern Hymn</title></titles>
    <authors><author>Mara Quill</author></authors>
    <verseOrder>v1 c</verseOrder>
  </properties>
  <lyrics>
    <verse name="c"><lines><chord name="D"/>Shine on, lantern<br/>over the water</lines></verse>
    <verse name="v1"><lines><chord name="G"/>Night falls on the harbour</lines></verse>
  </lyrics>
</song>
`;

const CHORDPRO = `{title: നന്ദി ദൈവമേ}
{sov}
[C]നന്ദി നന്ദി ദൈവമേ
സ്തോത്രം പാടും ഞാൻ
{eov}
`;

test('two song files imported through the console are listed and found by search', async ({ console: page }) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'candlewick-song-import-'));
  try {
    const files = [path.join(dir, 'lantern.xml'), path.join(dir, 'nandi.cho')];
    fs.writeFileSync(files[0], OPENLYRICS);
    fs.writeFileSync(files[1], CHORDPRO);

    await expect(page.locator('body[data-ready="true"]')).toBeAttached({ timeout: 30000 });
    await page.keyboard.press('Control+2');
    await record(page, 'songs:import-progress');
    // The browser shell opens the browser's own file chooser where the desktop shows its own.
    await chooseFiles(page, page.getByRole('button', { name: 'Import songs…' }), files);

    const note = page.locator('#songs-import-status');
    await expect(note).toHaveText('Imported 2 songs.', { timeout: 30000 });
    expect(await heard(page, 'songs:import-progress')).toEqual([
      { index: 1, total: 2, name: 'lantern.xml' },
      { index: 2, total: 2, name: 'nandi.cho' },
    ]);
    // The first new song is open with its stanzas in the file's order.
    await expect(page.locator('#song-title')).toHaveText('Lantern Hymn');
    await expect(page.locator('.slide-list .row')).toHaveCount(2);

    const search = page.getByRole('searchbox', { name: 'Search songs' });
    await search.fill('harbour');
    await expect(page.locator('.song-list .row')).toHaveText(['Lantern Hymn']);
    // The shipped library has Malayalam songs with this word too; the new one is among them.
    await search.fill('സ്തോത്രം');
    await expect(page.locator('.song-list .row', { hasText: 'നന്ദി ദൈവമേ' })).toHaveCount(1);
    const found = await call(page, 'search_songs', { query: 'സ്തോത്രം', lang: 'ml' });
    expect(found.value.map((s) => s.title)).toContain('നന്ദി ദൈവമേ');

    // The same files again: nothing new, both reported as already there.
    await search.fill('');
    await chooseFiles(page, page.getByRole('button', { name: 'Import songs…' }), files);
    await expect(note).toHaveText('No songs were imported. Skipped 2 already in the library.', { timeout: 30000 });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
