import { test, expect } from '@playwright/test';

test('the gallery shows every component and sample stage without page errors', async ({ page }) => {
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(m.text());
  });
  await page.setViewportSize({ width: 1500, height: 1000 });
  await page.goto('/dev/gallery.html');
  await expect(page.locator('body[data-ready="1"]')).toHaveCount(1);
  await page.screenshot({ path: 'test-results/browser/gallery.png', fullPage: true });
  await page.locator('#stages').screenshot({ path: 'test-results/browser/gallery-stages.png' });
  expect(problems).toEqual([]);
});
