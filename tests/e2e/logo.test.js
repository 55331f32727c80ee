// The logo screen through the browser shell: the Logo button with no logo chosen opens the
// place to choose one; a chosen picture then covers the audience screen, toggled like Black.
import { test, expect, chooseFiles } from './fixtures.js';
import { makeMediaFiles } from './media-files.js';

test.slow();
let files = null;
test.afterEach(() => {
  files?.remove();
  files = null;
});
test.use({ displays: '1920x1080+0+0,1280x720+1920+0' });

test('Logo opens Settings until a picture is chosen, then shows it on the audience screen with Ctrl+L', async ({ console: page }) => {
  files = makeMediaFiles(['Hills.jpg']);
  await expect(page.locator('body[data-ready="true"]')).toBeAttached({ timeout: 30000 });
  const logoButton = page.locator('#btn-logo');
  await expect(logoButton).toHaveAttribute('title', /No logo chosen yet/);
  await logoButton.click();
  const settings = page.getByRole('dialog', { name: 'Settings' });
  await expect(settings.locator('[data-page="output"]')).toBeVisible();
  await expect(settings.locator('.settings-logo-name')).toHaveText('No logo chosen.');
  await expect(logoButton).toHaveAttribute('aria-pressed', 'false');

  await settings.getByRole('button', { name: 'Choose picture\u2026' }).click();
  const picker = page.getByRole('dialog', { name: 'Logo' });
  await chooseFiles(page, picker.getByRole('button', { name: 'Import', exact: true }), [files.path('Hills.jpg')]);
  await expect(picker.locator('.media-picker-list .row')).toHaveCount(1);
  await picker.locator('.media-picker-list .row').click();
  await picker.getByRole('button', { name: 'Choose' }).click();
  await expect(settings.locator('.settings-logo-name')).toHaveText('Hills');
  await settings.getByRole('button', { name: 'Close' }).click();
  await expect(settings).toHaveCount(0);
  await expect(logoButton).toHaveAttribute('title', /Ctrl\+L/);

  const [output] = await Promise.all([page.waitForEvent('popup'), page.locator('#btn-output').click()]);
  await output.waitForLoadState();
  const logo = output.locator('#stage .stage-logo');
  await expect(output.locator('#stage')).toBeAttached();
  await expect(logo).toBeHidden();
  await page.keyboard.press('Control+l');
  await expect(logoButton).toHaveAttribute('aria-pressed', 'true');
  await expect(logo).toBeVisible();
  await expect(logo.locator('img')).toHaveJSProperty('complete', true);
  expect(await logo.locator('img').evaluate((img) => img.naturalWidth)).toBe(800);
  await expect(page.locator('#view-events .monitor-box .stage-logo')).toBeVisible();
  await logoButton.click();
  await expect(logo).toBeHidden();
  await expect(logoButton).toHaveAttribute('aria-pressed', 'false');
});
