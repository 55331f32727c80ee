// The Settings dialog through the browser shell: opening it from the keyboard, the light and
// dark look, the resets, the log tail and the update check against a local HTTPS site.
import { test, expect, call } from './fixtures.js';
import { startHttpsServer } from './https-server.js';

async function ready(page) {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
}

const dialog = (page) => page.getByRole('dialog', { name: 'Settings' });

async function openSettings(page) {
  await page.keyboard.press('Control+Comma');
  await expect(dialog(page)).toBeVisible();
}

async function choose(page, label, option) {
  await page.locator(`.select-btn[aria-label="${label}"]`).click();
  await page.locator('.select-popup .row', { hasText: option }).first().click();
  await expect(page.locator('.select-popup')).toHaveCount(0);
}

test('Mod+, opens Settings once; Close lets it open again', async ({ console: page }) => {
  await ready(page);
  await openSettings(page);
  await page.keyboard.press('Control+Comma');
  await expect(page.getByRole('dialog')).toHaveCount(1);
  await expect(page.getByRole('tablist', { name: 'Settings sections' }).getByRole('tab')).toHaveText([
    'General',
    'Output',
    'Fonts',
    'Bibles',
    'Song usage',
    'Backups',
    'Team devices',
    'Problems & reset',
  ]);
  await dialog(page).getByRole('button', { name: 'Close' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await page.locator('#btn-settings').click();
  await expect(dialog(page)).toBeVisible();
});

test('dark, light and system set the console look, and system follows live', async ({ console: page }) => {
  await page.emulateMedia({ colorScheme: 'dark' });
  await ready(page);
  const root = page.locator('html');
  await expect(root).toHaveAttribute('data-theme', 'dark');
  await openSettings(page);
  await choose(page, 'Colour mode', 'Light');
  await expect(root).toHaveAttribute('data-theme', 'light');
  await choose(page, 'Colour mode', 'Dark');
  await page.emulateMedia({ colorScheme: 'light' });
  await expect(root).toHaveAttribute('data-theme', 'dark');
  await choose(page, 'Colour mode', 'Match system');
  await expect(root).toHaveAttribute('data-theme', 'light');
  await page.emulateMedia({ colorScheme: 'dark' });
  await expect(root).toHaveAttribute('data-theme', 'dark');
  // The choice outlives a reload.
  await choose(page, 'Colour mode', 'Light');
  await page.reload();
  await ready(page);
  await expect(root).toHaveAttribute('data-theme', 'light');
});

test('Reset settings restores the defaults and keeps key changes', async ({ console: page }) => {
  await ready(page);
  await page.evaluate(() => {
    localStorage.setItem('transpose', '{"1":2}');
    localStorage.setItem('theme', 'dark');
  });
  await page.reload();
  await ready(page);
  const autoLive = page.locator('#btn-autolive');
  await autoLive.click();
  await expect(autoLive).toHaveAttribute('aria-pressed', 'false');
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');

  await openSettings(page);
  await dialog(page).getByRole('tab', { name: 'Problems & reset' }).click();
  await dialog(page).getByRole('button', { name: 'Reset settings' }).click();
  const question = page.getByRole('dialog', { name: 'Reset settings' });
  await expect(question).toContainText('Will be reset: The default background');
  await question.getByRole('button', { name: 'Reset' }).click();
  await expect(dialog(page).locator('.settings-reset-status')).toHaveText('Done.');

  await expect(autoLive).toHaveAttribute('aria-pressed', 'true');
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
  const stored = await page.evaluate(() => ({ transpose: localStorage.getItem('transpose'), theme: localStorage.getItem('theme'), autoLive: localStorage.getItem('autoLive') }));
  expect(stored).toEqual({ transpose: '{"1":2}', theme: null, autoLive: null });
  await dialog(page).getByRole('tab', { name: 'General' }).click();
  await expect(dialog(page).locator('.select-btn[aria-label="Colour mode"]')).toHaveText('Match system');
});

test('diagnostics shows the last lines of the log', async ({ console: page }) => {
  await ready(page);
  const marker = `marker-${Date.now()}`;
  expect((await call(page, 'log_frontend_error', { message: marker, source: 'settings test' })).ok).toBe(true);
  await openSettings(page);
  await dialog(page).getByRole('tab', { name: 'Problems & reset' }).click();
  await expect(dialog(page).locator('.settings-log')).toContainText(`settings test (${marker})`);
});

test.describe('with a newer version on the update site', () => {
  let server;
  test.beforeAll(async () => {
    server = await startHttpsServer({
      latest: {
        version: '9.1.0',
        released: '1 March',
        notes: 'Faster Bible search',
        page: 'https://evil.example/not-ours',
      },
    });
  });
  test.afterAll(async () => server?.stop());
  test.use({ programArgs: async ({}, use) => use(server.args) });

  test('the Settings button is marked and its tooltip names the version', async ({ console: page }) => {
    await ready(page);
    const button = page.locator('#btn-settings');
    await expect(button).toHaveClass(/has-update/);
    await expect(button).toHaveAttribute('title', 'Settings. Version 9.1.0 is available.');
    await button.click();
    // The hint names the site the program really asks.
    await expect(dialog(page)).toContainText(`Reads one small file from ${server.args[1]}, once a day`);
    const box = dialog(page).locator('.settings-update');
    await expect(box).toContainText('Version 9.1.0 is available (1 March)');
    await expect(box).toContainText('Faster Bible search');
    // A link to another site is dropped by the backend, so there is nothing to download.
    await expect(box.getByRole('button', { name: 'Download' })).toHaveCount(0);
    await dialog(page).getByRole('button', { name: 'Check for updates', exact: true }).click();
    await expect(box).toContainText('Version 9.1.0 is available');
    await expect(dialog(page).getByRole('button', { name: 'Check for updates', exact: true })).toBeEnabled();
  });
});

test('a Malayalam size change reaches an open output at once', async ({ console: page }) => {
  await ready(page);
  const created = await call(page, 'create_song', { song: { title: 'Snehageetham', lang: 'ml', body: '#Verse 1\nദൈവം സ്നേഹം ആകുന്നു' } });
  expect(created.ok).toBe(true);
  await page.keyboard.press('Control+2');
  await page.getByRole('searchbox', { name: 'Search songs' }).fill('Snehageetham');
  await page.locator('.song-list .row', { hasText: 'Snehageetham' }).click();
  await page.locator('.slide-list .row').first().click();
  const [output] = await Promise.all([page.waitForEvent('popup'), page.locator('#btn-output').click()]);
  const line = output.locator('#stage .line[lang="ml"]').first();
  await expect(line).toContainText('ദൈവം സ്നേഹം');

  await openSettings(page);
  await dialog(page).getByRole('tab', { name: 'Fonts' }).click();
  await expect(dialog(page).locator('.settings-card[data-lang="ml"] h4')).toHaveText('Malayalam (ml)');
  await choose(page, 'Malayalam size', '135%');
  await expect(line).toHaveAttribute('style', /font-size: 1\.35em/);
  await expect(dialog(page).locator('.settings-card[data-lang="ml"] .settings-sample .line')).toHaveAttribute('style', /font-size: 1\.35em/);
  await choose(page, 'Malayalam size', '100% (normal)');
  await expect(line).not.toHaveAttribute('style', /font-size/);
});
