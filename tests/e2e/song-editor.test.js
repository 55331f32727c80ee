// The song editor through the browser shell: writing a Malayalam song by pasting it, finding
// it again by its Latin spelling, the unsaved-changes question and a failed save.
import { test, expect, call } from './fixtures.js';

const STANZAS = ['യേശു എന്റെ രക്ഷകൻ\nഎന്നും എന്റെ ആശ്രയം', 'നന്ദി നന്ദി ദൈവമേ\nസ്തോത്രം പാടും ഞാൻ'];

async function openNewSong(page) {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
  await page.keyboard.press('Control+2');
  await page.getByRole('button', { name: 'New song' }).click();
  const dialog = page.getByRole('dialog', { name: 'New song' });
  await expect(dialog).toBeVisible();
  return dialog;
}

function paste(box, text) {
  return box.evaluate((el, t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

test('a Malayalam song pasted whole becomes two cards, saves, and is found by its Latin spelling', async ({ console: page }) => {
  const dialog = await openNewSong(page);
  await dialog.getByLabel('Title').fill('നന്ദി ദൈവമേ');
  await dialog.getByRole('button', { name: 'Language', exact: true }).click();
  await page.locator('.select-popup .row', { hasText: 'Malayalam' }).click();
  await paste(dialog.locator('.card-lyrics').first(), STANZAS.join('\r\n\r\n'));

  const cards = dialog.locator('.song-card');
  await expect(cards).toHaveCount(2);
  for (let i = 0; i < 2; i += 1) await expect(cards.nth(i).locator('.card-lyrics')).toHaveValue(STANZAS[i]);
  await expect(dialog.locator('.editor-note')).toHaveText('Split into 2 slides. Check the types and move them around if needed.');
  await expect(cards.locator('.card-number')).toHaveText(['1', '2']);

  // The operator takes the automatic transliteration over for the first stanza and saves it
  // as the song's own.
  const first = cards.nth(0);
  await first.getByRole('button', { name: 'Transliteration' }).click();
  const preview = first.locator('.tl-preview');
  await expect(preview).not.toHaveText(/Type the lyrics|isn't available/);
  await expect(preview).toHaveText(/^[\x20-\x7e\n]+$/);
  await first.getByRole('button', { name: 'Edit this' }).click();
  const latin = await first.getByLabel('Own transliteration').inputValue();
  expect(latin).toBe(await preview.textContent());
  const word = latin.split(/\s+/)[0];
  expect(word.length).toBeGreaterThan(2);

  await dialog.getByRole('button', { name: 'Save' }).click();
  await expect(dialog).toBeHidden();
  await expect(page.locator('#song-title')).toHaveText('നന്ദി ദൈവമേ');

  // Latin queries are keyed (spelling variants meet), so other Indic songs of the shipped
  // library may match the word too: the new song must be among the hits.
  const stored = await call(page, 'search_songs', { query: word, lang: null });
  expect(stored.value.map((s) => s.title)).toContain('നന്ദി ദൈവമേ');
  const search = page.getByRole('searchbox', { name: 'Search songs' });
  await search.fill(word);
  await expect(page.locator('.song-list .row', { hasText: 'നന്ദി ദൈവമേ' })).toHaveCount(1);
  await expect(page.locator('.slide-list .row')).toHaveCount(2);
});

test('Escape asks once about unsaved changes, and a second Escape discards them', async ({ console: page }) => {
  const dialog = await openNewSong(page);
  await dialog.getByLabel('Title').fill('Half written');
  await page.keyboard.press('Escape');
  await expect(dialog).toBeVisible();
  await expect(dialog.locator('.form-error')).toHaveText('Unsaved changes. Press Escape again to discard them.');
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();
  const found = await call(page, 'search_songs', { query: 'Half written', lang: null });
  expect(found.value).toEqual([]);
});

test('a failed save keeps the dialog open with the program’s message and nothing typed is lost', async ({ console: page }) => {
  const dialog = await openNewSong(page);
  await dialog.getByLabel('Title').fill('Evening hymn');
  await dialog.locator('.card-lyrics').first().fill('Abide with me');
  // The library refuses the write (a locked or full disk gives such an answer).
  await page.route('**/__ipc/create_song', (route) =>
    route.fulfill({ json: { ok: false, error: 'database or disk is full' } }),
  );
  await dialog.getByRole('button', { name: 'Save' }).click();
  await expect(dialog.locator('.form-error')).toHaveText('database or disk is full');
  await expect(dialog).toBeVisible();
  await expect(dialog.getByLabel('Title')).toHaveValue('Evening hymn');
  await expect(dialog.locator('.card-lyrics').first()).toHaveValue('Abide with me');

  await page.unroute('**/__ipc/create_song');
  await page.keyboard.press('Control+Enter');
  await expect(dialog).toBeHidden();
  await expect(page.locator('#song-title')).toHaveText('Evening hymn');
});
