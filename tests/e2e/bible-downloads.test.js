// The Bibles dialog against the local HTTPS test server, with a resource folder that ships
// no Bible: the no-Bible notice, a download from the catalogue with its progress, and
// removing the only Bible, which brings the notice back.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test, expect, record, heard } from './fixtures.js';
import { startHttpsServer } from './https-server.js';

const root = fileURLToPath(new URL('../..', import.meta.url));

let server;
let resource;

test.beforeAll(async () => {
  // The seed songs and cross references of the run, without its Bibles.
  const from = path.join(root, 'data');
  resource = fs.mkdtempSync(path.join(os.tmpdir(), 'candlewick-no-bibles-'));
  for (const name of ['songs.db', 'crossrefs.sqlite']) {
    if (fs.existsSync(path.join(from, name))) fs.copyFileSync(path.join(from, name), path.join(resource, name));
  }
  server = await startHttpsServer({
    catalog: [
      {
        title: 'King James Version (test copy)',
        language: 'English',
        abbreviation: 'KJV',
        revision: 1,
        downloadable: true,
        download_url: '{ORIGIN}/files/testkjv.sqlite',
      },
    ],
    files: { 'testkjv.sqlite': path.join(root, 'data', 'kjv.sqlite') },
  });
});
test.afterAll(async () => {
  await server?.stop();
  if (resource) fs.rmSync(resource, { recursive: true, force: true });
});
test.use({
  programArgs: async ({}, use) => use(server.args),
  resource: async ({}, use) => use(resource),
});

test('a Bible downloaded from the notice is read at once; removing it brings the notice back', async ({ console: page }, testInfo) => {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
  await record(page, 'bible:progress');
  await page.keyboard.press('Control+3');
  const notice = page.getByRole('region', { name: 'No Bible installed' });
  await expect(notice).toBeVisible();
  await expect(notice).toContainText('Download a Bible to read and show verses. It works offline afterwards.');

  await notice.getByRole('button', { name: 'Download a Bible' }).click();
  const dialog = page.getByRole('dialog', { name: 'Bibles' });
  // One row throughout: the catalogue's entry, then the installed version under its own name.
  const row = dialog.locator('.bible-row').filter({ has: page.locator('.bible-abbr', { hasText: /^KJV$/ }) });
  await expect(row).toContainText('King James Version (test copy) (English)');
  await expect(row.locator('.bible-state')).toHaveText('Not downloaded');
  await expect(dialog.getByRole('status')).toHaveText('');
  await page.screenshot({ path: testInfo.outputPath('bibles-dialog.png') });
  await row.click();
  await dialog.getByRole('button', { name: 'Download' }).click();
  await expect(row.locator('.bible-state')).toHaveText('Downloaded');
  await expect(row).toContainText('King James Version (English)');

  // Progress came in steps up to the whole file, each naming the Bible.
  const steps = await heard(page, 'bible:progress');
  const size = fs.statSync(path.join(root, 'data', 'kjv.sqlite')).size;
  expect(steps.length).toBeGreaterThan(1);
  expect(steps.every((p) => p.id === 'testkjv' && p.done <= size)).toBe(true);
  expect(steps.at(-1).done).toBe(size);

  await dialog.getByRole('button', { name: 'Close' }).click();
  await expect(notice).toHaveCount(0);
  await expect(page.locator('#verses-title')).toHaveText('Genesis 1');
  await expect(page.locator('#verses-body .verse-row').first()).toContainText('In the beginning God created');

  // Removing it: from the Settings dialog's "Manage Bibles", with a confirmation.
  await page.locator('#btn-settings').click();
  await page.getByRole('dialog', { name: 'Settings' }).getByRole('tab', { name: 'Bibles' }).click();
  await page.getByRole('button', { name: 'Manage Bibles' }).click();
  await expect(row.locator('.bible-state')).toHaveText('Downloaded');
  await row.click();
  await dialog.getByRole('button', { name: 'Remove' }).click();
  const confirm = page.getByRole('dialog', { name: 'Remove Bible' });
  await expect(confirm).toContainText(
    'Remove King James Version? Events that use it will need another version. You can download it again later.',
  );
  await confirm.getByRole('button', { name: 'Remove' }).click();
  await expect(confirm).toHaveCount(0);
  await expect(row.locator('.bible-state')).toHaveText('Not downloaded');
  await dialog.getByRole('button', { name: 'Close' }).click();
  await page.keyboard.press('Escape'); // the Settings dialog
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await expect(notice).toBeVisible();
});
