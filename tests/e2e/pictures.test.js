// Pictures of the console in Chromium, kept under test-results/ beside the WebKitGTK ones
// (tests/webkit) so a person can compare the two engines.
import { test, expect } from './fixtures.js';

test('the console opens and is kept as a picture', async ({ console: page }) => {
  await expect(page.locator('body')).toBeVisible();
  await page.screenshot({ path: 'test-results/browser/console.png', fullPage: true });
});
