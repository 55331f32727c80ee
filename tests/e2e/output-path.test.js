// The live state reaches an output window the console opened without a request through the
// program: the console hands it straight to the output's page. Nothing is sent to a window
// before its page has said it is ready, and by then the page's hand-off hook is there.
import { test, expect, call } from './fixtures.js';

test.use({ displays: '1920x1080+0+0,1280x1024+1920+0' });

test('steps reach the output straight from the console, with no event request', async ({ console: page }) => {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
  const body = ['Lamp one burning bright', 'Lamp two in the night', 'Lamp three at dawn', 'Lamp four and more'].join('\n\n');
  expect((await call(page, 'create_song', { song: { title: 'Four Lamps', lang: 'en', body } })).ok).toBe(true);
  await page.keyboard.press('Control+2');
  const search = page.getByRole('searchbox', { name: 'Search songs' });
  await search.click();
  await search.fill('four lamps');
  await page.locator('.song-list .row', { hasText: 'Four Lamps' }).click();
  const slides = page.locator('.slide-list .row');
  await expect(slides).toHaveCount(4);

  const [output] = await Promise.all([page.waitForEvent('popup'), page.locator('#btn-output').click()]);
  const stage = output.locator('#stage');
  await slides.nth(0).click();
  await expect(stage).toContainText('Lamp one burning bright');

  const sentToOutput = [];
  page.on('request', (request) => {
    if (!request.url().endsWith('/__shell/emit')) return;
    const sent = JSON.parse(request.postData() ?? '{}');
    if (sent.target === 'out-1') sentToOutput.push(sent.event);
  });
  for (const text of ['Lamp two in the night', 'Lamp three at dawn', 'Lamp four and more']) {
    await page.keyboard.press('ArrowRight');
    await expect(stage).toContainText(text);
  }
  // Black goes the same way: the output hides, then shows the slide again.
  await page.locator('#btn-black').click();
  await expect(stage).toHaveClass(/hidden/);
  await page.locator('#btn-black').click();
  await expect(stage).not.toHaveClass(/hidden/);
  await expect(stage).toContainText('Lamp four and more');
  expect(sentToOutput).toEqual([]);
});
