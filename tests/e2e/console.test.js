// The operator console through the browser shell: searching, showing a song, putting its
// slides live from the mouse and the keyboard, black and clear, and presenting on the
// second of two displays.
import { test, expect, call } from './fixtures.js';

test.use({ displays: '1920x1080+0+0,1280x1024+1920+0' });

const BODY = [
  '#Verse 1\nAmazing grace how sweet the sound\nThat saved a wretch like me',
  '#Chorus\nMy chains are gone\nI have been set free',
  '#Verse 2\nTwas grace that taught my heart to fear',
  '#Chorus\nMy chains are gone at last',
].join('\n\n');

async function openConsoleWithSong(page) {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
  const created = await call(page, 'create_song', { song: { title: 'Lanterns Hymn', lang: 'en', body: BODY } });
  expect(created.ok).toBe(true);
  await page.keyboard.press('Control+2');
  const search = page.getByRole('searchbox', { name: 'Search songs' });
  await expect(search).toBeVisible();
  await search.click();
  await search.fill('lantern');
  const hit = page.locator('.song-list .row', { hasText: 'Lanterns Hymn' });
  await expect(hit).toHaveCount(1);
  await expect(page.locator('#songs-count')).toHaveText('1 song');
  await hit.click();
  await expect(page.locator('#song-title')).toHaveText('Lanterns Hymn');
  return page.locator('.slide-list .row');
}

test('a song goes live from the list and the keyboard, and the output follows', async ({ console: page }) => {
  const slides = await openConsoleWithSong(page);
  await expect(slides.locator('.tag')).toHaveText(['Verse 1', 'Chorus', 'Verse 2', 'Chorus']);
  await expect(slides.locator('.key-hint')).toHaveText(['[1]', '[c]', '[2]', '[c]']);
  const liveText = page.locator('#view-songs .live-line .live-text');
  const preview = page.locator('#view-songs .monitor-stage');
  await expect(page.locator('#view-songs .live-line')).toBeHidden();

  // Start presenting with nothing chosen: the output opens on the display that is not primary.
  const [output] = await Promise.all([page.waitForEvent('popup'), page.locator('#btn-output').click()]);
  expect(new URL(output.url()).searchParams.get('label')).toBe('out-1');
  await expect(page.locator('#btn-output')).toHaveAttribute('aria-pressed', 'true');
  const stage = output.locator('#stage');

  await slides.nth(1).click();
  await expect(liveText).toHaveText('Live \u00b7 Lanterns Hymn \u00b7 slide 2');
  await expect(preview).toContainText('My chains are gone');
  await expect(stage).toContainText('I have been set free');
  await expect(slides.nth(1)).toHaveClass(/is-live/);

  // Steps and stanza hotkeys from the slide list.
  const steps = [
    ['ArrowRight', 3, 'Twas grace that taught'],
    ['ArrowRight', 4, 'at last'],
    ['ArrowRight', 4, 'at last'], // the last slide stays live
    ['c', 2, 'I have been set free'], // wraps to the first chorus
    ['c', 4, 'at last'],
    ['1', 1, 'Amazing grace'],
    ['ArrowLeft', 1, 'Amazing grace'],
    ['PageDown', 2, 'I have been set free'],
  ];
  for (const [key, slide, text] of steps) {
    await test.step(`${key} → slide ${slide}`, async () => {
      await page.keyboard.press(key);
      await expect(liveText).toHaveText(`Live \u00b7 Lanterns Hymn \u00b7 slide ${slide}`);
      await expect(stage).toContainText(text);
      await expect(preview).toContainText(text);
    });
  }

  // Black, then a new slide: the output stays black until Black is off, then shows the new slide.
  await page.locator('#btn-black').click();
  await expect(page.locator('#btn-black')).toHaveAttribute('aria-pressed', 'true');
  await expect(stage).toHaveClass(/hidden/);
  await expect(liveText).toHaveText('Black screen');
  await slides.nth(2).click();
  await expect(slides.nth(2)).toHaveClass(/is-live/);
  await expect(preview).toHaveClass(/hidden/);
  await expect(stage).toHaveClass(/hidden/);
  await page.keyboard.press('Control+b');
  await expect(stage).not.toHaveClass(/hidden/);
  await expect(stage).toContainText('Twas grace');
  await expect(liveText).toHaveText('Live \u00b7 Lanterns Hymn \u00b7 slide 3');

  // From another tab, the live line names the song, and a click on it brings the song back
  // with its live slide chosen.
  await page.keyboard.press('Control+1');
  await expect(page.locator('#view-events .live-line .live-text')).toHaveText('Live \u00b7 Lanterns Hymn \u00b7 slide 3');
  await page.locator('#view-events .live-line').click();
  await expect(page.locator('#tab-songs')).toHaveAttribute('aria-selected', 'true');
  await expect(slides.nth(2)).toHaveAttribute('aria-selected', 'true');
  await expect(page.locator('#view-songs .slide-list')).toBeFocused();

  // Clear drops the text but keeps the output open.
  await page.locator('#btn-clear').click();
  await expect(page.locator('#view-songs .live-line')).toBeHidden();
  await expect(stage).not.toContainText('Twas grace');
  await expect(slides.nth(2)).not.toHaveClass(/is-live/);
  expect(output.isClosed()).toBe(false);
});

test('a shipped Malayalam song written without transliteration lines is found by its Latin spelling', async ({ console: page }) => {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
  await page.keyboard.press('Control+2');
  const search = page.getByRole('searchbox', { name: 'Search songs' });
  const psalm = page.locator('.song-list .row', { hasText: 'ദൈവം നമ്മുടെ സങ്കേതം' });
  // Two ways of typing the same words: the search key makes them meet.
  for (const typed of ['daivam nammude sanketham', 'deivam nammude sangetham']) {
    await search.fill(typed);
    await expect(psalm).toHaveCount(1);
  }
  await psalm.click();
  await expect(page.locator('#song-title')).toHaveText('ദൈവം നമ്മുടെ സങ്കേതം (സങ്കീർത്തനം 46)');
});

test('auto-live off only selects; Enter puts live; Ctrl+Backspace in the search box edits text', async ({ console: page }) => {
  const slides = await openConsoleWithSong(page);
  const liveText = page.locator('#view-songs .live-line .live-text');
  await page.locator('#btn-autolive').click();
  await expect(page.locator('#btn-autolive')).toHaveAttribute('aria-pressed', 'false');
  await slides.nth(2).click();
  await expect(slides.nth(2)).toHaveAttribute('aria-selected', 'true');
  await expect(page.locator('#view-songs .live-line')).toBeHidden();
  await page.keyboard.press('Enter');
  await expect(liveText).toHaveText('Live \u00b7 Lanterns Hymn \u00b7 slide 3');

  // The preference survives a reload.
  await page.reload();
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
  await expect(page.locator('#btn-autolive')).toHaveAttribute('aria-pressed', 'false');
  await page.keyboard.press('Control+2');
  const search = page.getByRole('searchbox', { name: 'Search songs' });
  await search.fill('lantern');
  await page.locator('.song-list .row', { hasText: 'Lanterns Hymn' }).click();
  await page.locator('.slide-list .row').nth(0).dblclick();
  await expect(liveText).toHaveText('Live \u00b7 Lanterns Hymn \u00b7 slide 1');

  await search.click();
  await search.press('End');
  await search.press('Control+Backspace');
  await expect(search).toHaveValue('');
  await expect(liveText).toHaveText('Live \u00b7 Lanterns Hymn \u00b7 slide 1');
  // Escape in the search box clears it and searches the whole library again.
  await search.fill('no such song anywhere');
  await expect(page.locator('#songs-count')).toHaveText('0 songs');
  await page.keyboard.press('Escape');
  await expect(search).toHaveValue('');
  await expect(page.locator('.song-list .row', { hasText: 'Lanterns Hymn' })).toHaveCount(1);
});

test('an open dialog swallows tab shortcuts and Escape closes it', async ({ console: page }) => {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
  await page.keyboard.press('Control+2');
  await expect(page.locator('#tab-songs')).toHaveAttribute('aria-selected', 'true');
  await page.getByRole('button', { name: 'New song' }).click();
  const dialog = page.getByRole('dialog', { name: 'New song' });
  await expect(dialog).toBeVisible();
  await page.keyboard.press('Control+1');
  await expect(page.locator('#tab-songs')).toHaveAttribute('aria-selected', 'true');
  await expect(page.locator('#view-events')).toBeHidden();
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();
  await page.keyboard.press('Control+1');
  await expect(page.locator('#tab-events')).toHaveAttribute('aria-selected', 'true');
  await expect(page.locator('#view-songs')).toBeHidden();
});

test('Add to event puts the song into the chosen event', async ({ console: page }) => {
  await openConsoleWithSong(page);
  await page.getByRole('button', { name: 'Add to event' }).click();
  const chooser = page.getByRole('dialog', { name: 'Add song to event' });
  await expect(chooser).toContainText('There are no events yet. Create one to add this to.');
  await chooser.getByRole('button', { name: 'Add' }).click();
  await expect(chooser).toContainText('Choose an event.');
  await chooser.getByRole('button', { name: 'New event' }).click();
  const naming = page.getByRole('dialog', { name: 'New event' });
  await naming.getByLabel('Name').fill('Evening prayer');
  await naming.getByRole('button', { name: 'Create' }).click();
  await expect(chooser).toBeHidden();
  await expect(page.locator('#song-added')).toHaveText('Added to Evening prayer');
  const events = await call(page, 'list_events', { templates: false });
  expect(events.value.map((e) => [e.name, e.items])).toEqual([['Evening prayer', 1]]);

  // A second time the chooser offers that event first, with its item count.
  await page.keyboard.press('Control+Shift+A');
  await expect(chooser.locator('.row[aria-selected="true"]')).toContainText('Evening prayer1 item');
  await page.keyboard.press('Enter');
  await expect(chooser).toBeHidden();
  const again = await call(page, 'list_events', { templates: false });
  expect(again.value[0].items).toBe(2);
});
