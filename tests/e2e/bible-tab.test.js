// The Bible tab through the browser shell with the Bibles a fresh build ships: going to a
// reference, three versions side by side on the list and the preview, stepping across a
// chapter end, word search and related verses.
import { test, expect, call } from './fixtures.js';

// A primary display and a second one for the output window.
test.use({ displays: '1920x1080+0+0,1280x1024+1920+0' });

async function openBibleTab(page) {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
  const answer = await call(page, 'bible_versions', {});
  expect(answer.ok).toBe(true);
  await page.keyboard.press('Control+3');
  const box = page.getByRole('searchbox', { name: 'Go to Bible reference' });
  await expect(box).toBeVisible();
  await expect(page.locator('#verses-body .verse-row').first()).toBeVisible();
  return { box, versions: answer.value };
}

// Clicks each version's option in the picker (choosing it, or dropping it when chosen).
async function toggleVersions(page, abbrs) {
  await page.getByRole('button', { name: 'Bible versions (choose up to three)' }).click();
  for (const abbr of abbrs) {
    const exact = page.locator('.grow', { hasText: new RegExp(`^${abbr}$`) });
    await page.locator('.select-popup [role="option"]').filter({ has: exact }).click();
  }
  await page.keyboard.press('Escape');
}

test('a typed reference goes live in three versions and steps across the chapter end', async ({ console: page }, testInfo) => {
  const { box, versions } = await openBibleTab(page);
  const web = versions.find((v) => v.abbr === 'WEB');
  const kjv = versions.find((v) => v.abbr === 'KJV');
  const ml = versions.find((v) => v.lang === 'ml');
  expect([web, kjv, ml].map((v) => v?.id ?? null)).not.toContain(null); // a fresh build ships all three

  // The tab opens on the Malayalam version; the other two come after it.
  await toggleVersions(page, ['WEB', 'KJV']);
  await expect(page.locator('#verses-body .verse-row').first().locator('.verse-col')).toHaveCount(3);

  // The output opens on the second display and follows what goes live.
  const [output] = await Promise.all([page.waitForEvent('popup'), page.locator('#btn-output').click()]);
  const stage = output.locator('#stage');

  await box.fill('John 3:16');
  await box.press('Enter');
  const selected = page.locator('#verses-body [aria-selected="true"]');
  await expect(selected.locator('.verse-num')).toHaveText('16');
  await expect(selected.locator('.verse-col').nth(1)).toContainText('For God so loved the world');
  await page.keyboard.press('Enter');

  const preview = page.locator('#view-bible .monitor-stage');
  await expect(preview.locator('.layer-col')).toHaveCount(3);
  await expect(preview).toContainText('For God so loved the world');
  await expect(preview).toContainText('John 3:16');
  await expect(selected).toHaveClass(/is-live/);
  await expect(stage.locator('.layer-col')).toHaveCount(3);
  await expect(stage).toContainText('For God so loved the world');
  // Kept for a person to look at: three scripts side by side, in light and dark.
  await page.screenshot({ path: testInfo.outputPath('bible-three-versions-light.png') });
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.screenshot({ path: testInfo.outputPath('bible-three-versions-dark.png') });
  await page.emulateMedia({ colorScheme: 'light' });

  // Step to the chapter's last verse, then across into John 4:1.
  await box.fill('John 3:36');
  await box.press('Enter');
  await expect(selected.locator('.verse-num')).toHaveText('36');
  await page.keyboard.press('Enter');
  await expect(preview).toContainText('John 3:36');
  await page.keyboard.press('ArrowRight');
  await expect(page.locator('#verses-title')).toContainText(' 4');
  await expect(preview).toContainText('John 4:1');
  await expect(stage).toContainText('John 4:1');
  await page.keyboard.press('ArrowLeft');
  await expect(preview).toContainText('John 3:36');
  await expect(stage).toContainText('John 3:36');
});

test('a word search opens its verse, a word found nowhere marks the box, related verses open', async ({ console: page }, testInfo) => {
  const { box, versions } = await openBibleTab(page);
  // The English version alone: choose it and drop the Malayalam one the tab opened on.
  const ml = versions.find((v) => v.lang === 'ml');
  await toggleVersions(page, ['WEB', ml.abbr]);
  await expect(page.locator('#verses-title')).toHaveText('Genesis 1');

  await box.fill('grace');
  await box.press('Enter');
  const popup = page.locator('.bible-search-popup');
  await expect(popup.locator('.bible-search-head')).toHaveText(/verses? with “grace”/);
  const first = popup.locator('[role="option"]').first();
  await expect(first).toBeVisible();
  await page.screenshot({ path: testInfo.outputPath('bible-search-popup.png') });
  const label = await first.locator('strong').textContent();
  await first.dblclick();
  await expect(popup).toHaveCount(0);
  const [, chapter, verse] = /(\d+):(\d+)$/.exec(label);
  await expect(page.locator('#verses-title')).toHaveText(label.replace(/:\d+$/, ''));
  expect(Number(chapter)).toBeGreaterThan(0);
  await expect(page.locator('#verses-body [aria-selected="true"] .verse-num')).toHaveText(verse);

  await box.fill('qqxyzzy');
  await box.press('Enter');
  await expect(box).toHaveClass(/invalid/);
  await expect(popup.locator('.bible-search-head')).toHaveText('No verse has all of “qqxyzzy”.');
  await box.press('x');
  await expect(box).not.toHaveClass(/invalid/);

  await box.fill('John 3:16');
  await box.press('Enter');
  await expect(page.locator('#verses-title')).toHaveText('John 3');
  const toggle = page.locator('#xrefs-toggle');
  await expect(toggle).toHaveText(/^Related verses \(\d+\)$/);
  await toggle.click();
  await expect(toggle).toHaveAttribute('aria-expanded', 'true');
  const related = page.locator('#xrefs-body [role="option"]').first();
  const relatedLabel = (await related.locator('.xref-label').textContent()).split('  ')[0];
  await related.dblclick();
  await expect(page.locator('#verses-title')).toHaveText(relatedLabel.replace(/:\d+$/, ''));
});

test('Add to event adds the selected verse or the whole chapter', async ({ console: page }) => {
  const { box, versions } = await openBibleTab(page);
  const created = await call(page, 'create_event', { event: { name: 'Morning service' } });
  expect(created.ok).toBe(true);
  const eventId = created.value;
  await box.fill('John 3:16');
  await box.press('Enter');
  await expect(page.locator('#verses-body [aria-selected="true"] .verse-num')).toHaveText('16');
  const ml = versions.find((v) => v.lang === 'ml');

  const chooser = page.getByRole('dialog', { name: 'Add Bible passage to event' });
  const cases = [
    [null, 16], // the selected verse is the default choice
    [/whole chapter/, null],
  ];
  for (const [choice, verse] of cases) {
    await page.locator('#btn-add-verse-event').click();
    await expect(chooser.locator('.row[aria-selected="true"]')).toContainText('Morning service');
    if (choice) await chooser.getByLabel(choice).check();
    await chooser.getByRole('button', { name: 'Add' }).click();
    await expect(chooser).toBeHidden();
    await expect(page.locator('#verse-added')).toHaveText('Added to Morning service');
    const items = await call(page, 'list_event_items', { eventId });
    expect(items.ok).toBe(true);
    expect(items.value.at(-1)).toMatchObject({ kind: 'bible', translations: [ml.id], book: 'JHN', chapter: 3, verse_start: verse, verse_end: verse });
  }
});

test('showing another tab by its shortcut closes the search results, and Escape then goes to that tab', async ({ console: page }) => {
  const { box, versions } = await openBibleTab(page);
  // Words are searched in the first version: the English one alone.
  await toggleVersions(page, ['WEB', versions.find((v) => v.lang === 'ml').abbr]);
  await box.fill('grace');
  await box.press('Enter');
  const popup = page.locator('.bible-search-popup');
  await expect(popup.locator('[role="option"]').first()).toBeVisible();
  await page.keyboard.press('Control+1');
  await expect(page.locator('#view-events')).toBeVisible();
  await expect(popup).toHaveCount(0);
  await page.keyboard.press('Escape');
  await expect.poll(() => page.evaluate(() => document.getElementById('view-events').contains(document.activeElement))).toBe(true);
  await page.keyboard.press('Control+3');
  await expect(box).toBeVisible();
  await expect(popup).toHaveCount(0);
});
