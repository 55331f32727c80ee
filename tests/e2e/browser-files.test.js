// Files brought into the browser shell: a picture chosen in the browser's own file chooser and
// a song file dropped on the console reach the libraries through the same imports as a
// desktop path; the page shows how far a file is along, says in words when nothing takes a
// drop, and no temporary copy outlives its import.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test, expect, call, chooseFiles } from './fixtures.js';

// A picture the browser decodes (1×1), so the Media tab can make its thumbnail.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

const CHORDPRO = `{title: Harbour Light}
{sov}
[G]Night falls on the harbour
{eov}
`;

const uploads = (app) => {
  const dir = path.join(app.dataDir, 'uploads');
  return fs.existsSync(dir) ? fs.readdirSync(dir) : [];
};

// Drops files on the console as a file manager would, with their contents and no file URLs
// (a browser hides where a dropped file lies).
async function dropFiles(page, files) {
  await page.evaluate((list) => {
    const data = new DataTransfer();
    for (const { name, text } of list) data.items.add(new File([text], name));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, files);
}

test('a picture chosen in the file chooser and a dropped song file reach their libraries', async ({ console: page, app }, testInfo) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'candlewick-browser-files-'));
  try {
    const picture = path.join(dir, 'Cross.png');
    fs.writeFileSync(picture, PNG);
    await expect(page.locator('body[data-ready="true"]')).toBeAttached({ timeout: 30000 });
    await page.locator('#tab-media').click();
    const media = page.locator('#view-media');
    await expect(media.locator('.media-empty')).toHaveText('No media yet. Import images, videos or audio, or drop files here.');

    // The file's piece is held on its way, to see the line at the foot of the page.
    let release;
    const held = new Promise((resolve) => {
      release = resolve;
    });
    await page.route(/\/__shell\/upload\/[0-9a-f]{32}\?offset=/, async (route) => {
      await held;
      await route.continue();
    });
    await chooseFiles(page, media.getByRole('button', { name: 'Import', exact: true }), [picture]);
    const line = page.locator('.upload-status');
    await expect(line.locator('.upload-status-text')).toHaveText('Bringing in Cross.png… 0%');
    await expect(line.locator('progress')).toBeVisible();
    await page.screenshot({ path: testInfo.outputPath('bringing-in.png') });
    release();
    await page.unroute(/\/__shell\/upload\//);

    await expect(media.locator('.media-list .row')).toHaveText([/Cross/]);
    await expect(line).toHaveCount(0);
    const [item] = (await call(page, 'list_media', {})).value;
    expect(item).toMatchObject({ name: 'Cross', kind: 'image' });
    expect(fs.readFileSync(item.path)).toEqual(PNG);
    expect(uploads(app)).toEqual([]);

    // A song file dropped on the Songs tab.
    await page.keyboard.press('Control+2');
    await dropFiles(page, [{ name: 'harbour.cho', text: CHORDPRO }]);
    await expect(page.locator('#songs-import-status')).toHaveText('Imported 1 song.', { timeout: 30000 });
    await expect(page.locator('#song-title')).toHaveText('Harbour Light');
    const found = await call(page, 'search_songs', { query: 'harbour', lang: null });
    expect(found.value.map((s) => s.title)).toContain('Harbour Light');
    expect(uploads(app)).toEqual([]);

    // Where nothing takes files, the page says so, and the copy does not stay.
    await page.keyboard.press('Control+3');
    await dropFiles(page, [{ name: 'notes.txt', text: 'a' }]);
    await expect(page.locator('.upload-status[role="alert"] .upload-status-text')).toHaveText(
      'Nothing here takes dropped files, so they were not imported.',
    );
    await page.screenshot({ path: testInfo.outputPath('nothing-takes-drops.png') });
    await expect.poll(() => uploads(app)).toEqual([]);
    await page.locator('.upload-status').getByRole('button', { name: 'Close' }).click();
    await expect(page.locator('.upload-status')).toHaveCount(0);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
