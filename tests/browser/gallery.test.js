import { test, expect } from '@playwright/test';
import { showGallery } from './shared/gallery.js';

test('the gallery shows every component and sample stage without page errors', async ({ page }) => {
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(m.text());
  });
  await showGallery(page, 'test-results/browser');
  expect(problems).toEqual([]);
});
