// Importing a Bible file through the Bibles dialog in the browser shell: the program reads
// it in its own process, the form comes prefilled from the file, the new version is listed
// and searchable at once, and its abbreviation cannot be taken again.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test, expect, call, record, heard, chooseFiles } from './fixtures.js';

const OSIS = `<?xml version="1.0" encoding="UTF-8"?>
<osis xmlns="http://www.bibletechnologies.net/2003/OSIS/namespace">
  <osisText osisIDWork="LANTERN" xml:lang="en">
    <header><work osisWork="LANTERN"><title>Lantern Test Bible</title><language>English</language></work></header>
    <div type="book" osisID="John">
      <chapter sID="John.3" osisID="John.3"/>
      <verse sID="John.3.16" osisID="John.3.16"/>For God so loved the harbourlight world<note>a note</note>.<verse eID="John.3.16"/>
      <verse sID="John.3.17" osisID="John.3.17"/>God sent his Son.<verse eID="John.3.17"/>
      <chapter eID="John.3"/>
    </div>
  </osisText>
</osis>
`;

test('a Bible file imported from the Bibles dialog is listed and found by search', async ({ console: page }) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'candlewick-bible-import-'));
  try {
    const file = path.join(dir, 'lantern.osis.xml');
    fs.writeFileSync(file, OSIS);

    await expect(page.locator('body[data-ready="true"]')).toBeAttached({ timeout: 30000 });
    await page.keyboard.press('Control+Comma');
    const settings = page.getByRole('dialog', { name: 'Settings' });
    await settings.getByRole('tab', { name: 'Bibles' }).click();
    await settings.getByRole('button', { name: 'Manage Bibles' }).click();
    const bibles = page.getByRole('dialog', { name: 'Bibles' });
    await expect(bibles).toBeVisible();

    await record(page, 'bible:import-progress');
    // The browser shell opens the browser's own file chooser where the desktop shows its own.
    await chooseFiles(page, bibles.getByRole('button', { name: 'Import from a file…' }), [file]);
    const name = bibles.getByLabel('Name');
    const abbr = bibles.getByLabel('Abbreviation');
    await expect(name).toHaveValue('Lantern Test Bible');
    await expect(abbr).toHaveValue('LANTERN');
    await expect(bibles.getByRole('button', { name: 'Language' })).toHaveAttribute('data-value', 'en');

    await abbr.fill('LTB');
    await bibles.getByRole('button', { name: 'Import', exact: true }).click();
    await expect(bibles.locator('#bibles-status')).toHaveText('Imported Lantern Test Bible.', { timeout: 30000 });
    expect(await heard(page, 'bible:import-progress')).toContainEqual({ index: 1, total: 1, name: 'lantern.osis.xml' });
    await expect(bibles.locator('.bible-downloads [aria-selected="true"]')).toContainText('Lantern Test Bible');
    await expect(bibles.locator('.bible-downloads [aria-selected="true"] .bible-state')).toHaveText('Downloaded');

    // The same file again under the same abbreviation: it is taken, and the form says so.
    await chooseFiles(page, bibles.getByRole('button', { name: 'Import from a file…' }), [file]);
    await expect(abbr).toHaveValue('LANTERN');
    await abbr.fill('ltb');
    await bibles.getByRole('button', { name: 'Import', exact: true }).click();
    await expect(abbr).toHaveAttribute('aria-invalid', 'true');
    await expect(bibles.locator('[role="alert"]')).toHaveText('The abbreviation ltb is already used by an installed Bible; choose another one.');
    await bibles.getByRole('button', { name: 'Cancel' }).click();
    await expect(abbr).toHaveCount(0);

    const versions = await call(page, 'bible_versions', {});
    expect(versions.value).toContainEqual({ id: 'ltb', name: 'Lantern Test Bible', abbr: 'LTB', lang: 'en', removable: true, revision: 1 });
    const found = await call(page, 'search_bible', { translation: 'ltb', query: 'harbourlight' });
    expect(found.ok).toBe(true);
    expect(JSON.stringify(found.value)).toContain('For God so loved the harbourlight world.');

    // And through the Bible tab, with the new version as the only one shown.
    await bibles.getByRole('button', { name: 'Close' }).click();
    await settings.getByRole('button', { name: 'Close' }).click();
    await expect(settings).toHaveCount(0);
    await page.keyboard.press('Control+3');
    const box = page.getByRole('searchbox', { name: 'Go to Bible reference' });
    await expect(box).toBeVisible();
    const picker = page.getByRole('button', { name: 'Bible versions (choose up to three)' });
    await picker.click();
    const options = page.locator('.select-popup [role="option"]');
    const option = (abbr) => options.filter({ has: page.locator('.grow', { hasText: new RegExp(`^${abbr}$`) }) });
    // A chosen version carries a check (aria-selected is only the row under the cursor). The
    // last one cannot be taken away, so the new one is added first and the others dropped.
    const checked = () => options.filter({ has: page.locator('.check.on') }).locator('.grow').allTextContents();
    await expect(options.first()).toBeVisible();
    if (!(await checked()).includes('LTB')) await option('LTB').click();
    await expect(option('LTB').locator('.check.on')).toHaveCount(1);
    for (const other of (await checked()).filter((a) => a !== 'LTB')) {
      await option(other).click();
      await expect(option(other).locator('.check.on')).toHaveCount(0);
    }
    await page.keyboard.press('Escape');
    await expect(picker).toHaveText('LTB');
    await box.fill('harbourlight');
    await box.press('Enter');
    const popup = page.locator('.bible-search-popup');
    await expect(popup.locator('.bible-search-head')).toHaveText(/verses? with “harbourlight”/);
    await expect(popup.locator('[role="option"]')).toHaveCount(1);
    await expect(popup.locator('[role="option"]').first()).toContainText('3:16');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
