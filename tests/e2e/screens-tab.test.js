// The Screens tab of the console through the browser shell with two displays.
import { test, expect } from './fixtures.js';

test.use({ displays: '1920x1080+0+0,1280x1024+1920+0' });

async function choose(page, card, label, option) {
  await card.getByRole('button', { name: label, exact: true }).click();
  await page.locator('.select-popup .row', { hasText: option }).first().click();
}

test('cards for each display and the stream window; a screen that cannot open shows its text', async ({ console: page }) => {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
  // The display list is read, then a third display goes away before presenting starts: the
  // program still answers for the two it has.
  await page.route('**/__ipc/list_monitors', async (route) => {
    const response = await route.fetch();
    const answer = await response.json();
    answer.value.push({ index: 2, name: 'Display 3', width: 1024, height: 768, x: 3200, y: 0, primary: false });
    await route.fulfill({ response, json: answer });
  });
  await page.keyboard.press('Control+6');
  const view = page.locator('#view-screens');
  const cards = view.locator('.screen-card');
  await expect(cards.locator('h3')).toHaveText(['Screen 1', 'Screen 2', 'Screen 3', 'Stream window']);
  await expect(cards.locator('.screen-card-hint')).toHaveText([
    'Display 1 · 1920×1080',
    'Display 2 · 1280×1024',
    'Display 3 · 1024×768',
    '1920×1080 window',
  ]);
  await expect(cards.nth(0).locator('.chip')).toHaveText(['Control display']);
  const status = view.locator('.screens-status');
  const start = view.getByRole('button', { name: 'Start presenting' });
  const stop = view.getByRole('button', { name: 'Stop all' });
  await expect(status).toBeHidden();
  await expect(stop).toBeDisabled();

  await choose(page, cards.nth(1), 'Use this screen', 'Yes');
  await choose(page, cards.nth(2), 'Use this screen', 'Yes');
  const [output] = await Promise.all([page.waitForEvent('popup'), start.click()]);
  expect(new URL(output.url()).searchParams.get('label')).toBe('out-1');
  await expect(status).toHaveText('That screen is not connected any more. Refresh the list.');
  await expect(cards.nth(1).locator('.chip-live')).toHaveText('Presenting');
  await expect(cards.nth(2).locator('.chip-live')).toHaveCount(0);
  await expect(start).toBeDisabled();
  await expect(stop).toBeEnabled();
  await expect(page.locator('#btn-output')).toHaveAttribute('aria-pressed', 'true');

  // The choices survive a reload of the tab's cards (they are stored per display).
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('screens')));
  expect(stored['Display 2|1920,0|1280x1024'].on).toBe(true);

  const closed = output.waitForEvent('close');
  await stop.click();
  await closed;
  await expect(cards.nth(1).locator('.chip-live')).toHaveCount(0);
  await expect(start).toBeEnabled();
  await expect(stop).toBeDisabled();
  await expect(page.locator('#btn-output')).toHaveAttribute('aria-pressed', 'false');
});

test('a screen set to a plain colour draws that colour', async ({ console: page }) => {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
  await page.keyboard.press('Control+6');
  const card = page.locator('#view-screens .screen-card').nth(1);
  await expect(card.locator('h3')).toHaveText('Screen 2');
  await choose(page, card, 'Background', 'Plain colour');
  await page.locator('#view-screens .screen-card').nth(1).getByRole('button', { name: 'Screen background colour: Chroma green' }).click();
  const [output] = await Promise.all([
    page.waitForEvent('popup'),
    page.locator('#view-screens').getByRole('button', { name: 'Start presenting' }).click(),
  ]);
  // Null while the new window's document is still being built (it may have no body yet).
  const background = () =>
    output.evaluate(() => {
      const el = document.querySelector('#stage .stage-bg .bg-layer:last-child') ?? document.body;
      return el ? getComputedStyle(el).backgroundColor : null;
    });
  await expect.poll(background).toBe('rgb(0, 177, 64)');
});
