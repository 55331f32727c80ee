// The Events tab through the browser shell with a fresh data folder: planning a service from
// "New" with every kind of item the tab can add, reordering it from the keyboard, presenting
// it top to bottom with ArrowRight while an output window follows, a timer item run with its
// key, media items (a picture live, Repeat on an audio item's player saved), templates, and
// printing and saving the run sheet.
import fs from 'node:fs';
import path from 'node:path';
import { test, expect, call, chooseFiles } from './fixtures.js';
import { makeMediaFiles } from './media-files.js';

test.use({ displays: '1920x1080+0+0,1280x720+1920+0' });

const SONG = ['#Verse 1\nLantern light upon the hill', '#Chorus\nShine on shine on'].join('\n\n');
const TEXT = '#Welcome\nGood morning, church\n\n#Notices\nTea after the service';

async function openEventsTab(page) {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
  const created = await call(page, 'create_song', { song: { title: 'Lanterns Hymn', lang: 'en', body: SONG } });
  expect(created.ok).toBe(true);
  const versions = await call(page, 'bible_versions', {});
  expect(versions.ok).toBe(true);
  await page.keyboard.press('Control+1');
  await expect(page.locator('#view-events')).toBeVisible();
  return { songId: created.value, versions: versions.value };
}

const dialog = (page, title) => page.getByRole('dialog', { name: title });

async function addItem(page, choice) {
  await page.getByRole('button', { name: 'Add', exact: true }).click();
  await page.getByRole('menuitem', { name: choice, exact: true }).click();
}

async function planService(page, versions) {
  await page.getByRole('button', { name: 'New', exact: true }).click();
  const created = dialog(page, 'New event');
  await created.getByLabel('Name').fill('Sunday service');
  await created.getByRole('button', { name: 'Create' }).click();
  await expect(page.locator('#run-sheet-title')).toHaveText('Sunday service');
  await expect(page.locator('#events-pane')).toContainText('This run sheet is empty.');

  await addItem(page, 'Song');
  const songs = dialog(page, 'Add song');
  await songs.getByRole('searchbox', { name: 'Search title or lyrics' }).fill('lantern');
  await expect(songs.locator('.row')).toHaveCount(1);
  await songs.getByRole('button', { name: 'Add song' }).click();
  await expect(songs).toBeHidden();

  await addItem(page, 'Bible passage');
  const bible = dialog(page, 'Add Bible passage');
  // WEB and KJV, whatever the default version is (chosen first, then the default dropped).
  const web = versions.find((v) => v.abbr === 'WEB');
  const kjv = versions.find((v) => v.abbr === 'KJV');
  await bible.getByRole('button', { name: 'Bible versions (choose up to three)' }).click();
  const options = page.locator('.select-popup [role="option"]');
  await expect(options.first()).toBeVisible();
  for (const v of [web, kjv, ...versions.filter((x) => x !== web && x !== kjv)]) {
    const row = options.filter({ has: page.locator('.grow', { hasText: new RegExp(`^${v.abbr}$`) }) });
    const selected = (await row.locator('.check.on').count()) === 1;
    if (selected !== (v === web || v === kjv)) await row.click();
  }
  await page.keyboard.press('Escape');
  await bible.getByLabel('Reference').fill('John 3:16-18');
  await expect(bible.getByRole('status')).toHaveText('John 3:16\u201318 \u00b7 3 verses');
  await bible.getByRole('button', { name: 'Add passage' }).click();
  await expect(bible).toBeHidden();

  await addItem(page, 'Text slide');
  const text = dialog(page, 'Add text slide');
  await text.getByLabel('Text').fill(TEXT);
  await text.getByRole('button', { name: 'Add slide' }).click();
  await expect(text).toBeHidden();

  await addItem(page, 'Timer');
  const timer = dialog(page, 'Add timer');
  await timer.getByRole('textbox', { name: 'Minutes' }).fill('5');
  await timer.getByRole('textbox', { name: 'Seconds' }).fill('0');
  await timer.getByRole('button', { name: 'Add timer' }).click();
  await expect(timer).toBeHidden();

  await addItem(page, 'Clock');
  await dialog(page, 'Add clock').getByRole('button', { name: 'Add clock' }).click();
  await expect(dialog(page, 'Add clock')).toBeHidden();
}

const sheetRows = (page) => page.locator('.run-sheet .row');

test('plan a service from New, reorder it, and present it from the first slide to the last', async ({ console: page }, testInfo) => {
  // Five dialogs and a dozen steps through a real program: more than the usual limit on a busy machine.
  test.slow();
  const { versions } = await openEventsTab(page);
  await planService(page, versions);

  const kinds = sheetRows(page).locator('.tag');
  await expect(kinds).toHaveText(['Song', 'Bible', 'Text', 'Timer', 'Clock']);
  await expect(sheetRows(page).locator('.item-title')).toHaveText(['Lanterns Hymn', 'John 3:16\u201318', '#Welcome', 'Countdown 5:00', 'Clock']);

  // Alt+ArrowDown moves the selected item only while the run sheet has the focus.
  await sheetRows(page).nth(2).click();
  await page.keyboard.press('Alt+ArrowDown');
  await expect(kinds).toHaveText(['Song', 'Bible', 'Timer', 'Text', 'Clock']);
  await expect(sheetRows(page).nth(3)).toHaveAttribute('aria-selected', 'true');
  await page.locator('.event-list').focus();
  await page.keyboard.press('Alt+ArrowDown');
  await page.locator('.run-sheet').focus();
  await page.keyboard.press('Alt+ArrowUp');
  await expect(kinds).toHaveText(['Song', 'Bible', 'Text', 'Timer', 'Clock']);
  await page.locator('.event-list').focus();
  await page.keyboard.press('Alt+ArrowDown');
  await expect(kinds).toHaveText(['Song', 'Bible', 'Text', 'Timer', 'Clock']);

  // Present on the second display, starting with the first slide of the first item.
  const [output] = await Promise.all([page.waitForEvent('popup'), page.locator('#btn-output').click()]);
  const stage = output.locator('#stage');
  await sheetRows(page).first().click();
  await page.locator('.run-sheet').focus();

  const liveRow = page.locator('.run-sheet .row.is-live');
  const liveSlide = page.locator('#event-slides-pane .slide-list .row.is-live');
  const steps = [
    ['Lanterns Hymn', 0, 'Lantern light upon the hill'],
    ['Lanterns Hymn', 1, 'Shine on shine on'],
    ['John 3:16\u201318', 0, 'For God so loved the world'],
    ['John 3:16\u201318', 1, 'For God didn\u2019t send his Son'],
    ['John 3:16\u201318', 2, 'He who believes in him is not judged'],
    ['#Welcome', 0, 'Good morning, church'],
    ['#Welcome', 1, 'Tea after the service'],
    ['Countdown 5:00', 0, '05:00'],
    ['Clock', 0, /\d\d:\d\d/],
  ];
  for (const [title, slide, shows] of steps) {
    await test.step(`ArrowRight → ${title}, slide ${slide + 1}`, async () => {
      await page.keyboard.press('ArrowRight');
      await expect(liveRow.locator('.item-title')).toHaveText(title);
      await expect(liveSlide).toHaveAttribute('data-index', String(slide));
      await expect(stage).toContainText(shows);
    });
  }
  // Back across three items to the first verse: two versions of it side by side.
  for (let i = 0; i < 6; i += 1) await page.keyboard.press('ArrowLeft');
  await expect(liveRow.locator('.item-title')).toHaveText('John 3:16\u201318');
  await expect(liveSlide).toHaveAttribute('data-index', '0');
  await expect(stage).toContainText('For God so loved the world');
  await expect(stage).toContainText('For God so loved the world, that he gave his only begotten Son');
  await page.screenshot({ path: testInfo.outputPath('run-sheet-live.png') });

  // Past the last item nothing happens.
  for (let i = 0; i < 6; i += 1) await page.keyboard.press('ArrowRight');
  await expect(liveRow.locator('.item-title')).toHaveText('Clock');
  await expect(stage).toContainText(/\d\d:\d\d/);
});

test('a timer item started with its key counts down on the output', async ({ console: page }) => {
  await openEventsTab(page);
  const event = await call(page, 'create_event', { event: { name: 'Countdown test' } });
  await call(page, 'add_event_item', { eventId: event.value, item: { kind: 'timer', timer_mode: 'down', duration_secs: 300, title: 'Service starts in' } });
  await page.keyboard.press('Control+2');
  await page.keyboard.press('Control+1');
  await expect(sheetRows(page).locator('.item-title')).toHaveText(['Service starts in']);

  const [output] = await Promise.all([page.waitForEvent('popup'), page.locator('#btn-output').click()]);
  const stage = output.locator('#stage');
  await page.locator('.run-sheet').focus();
  await page.keyboard.press('ArrowRight');
  await expect(stage).toContainText('05:00');
  await expect(page.locator('#event-slides-pane').getByRole('button', { name: 'Start' })).toBeVisible();

  await page.keyboard.press('Control+Shift+T');
  await expect(page.locator('#event-slides-pane').getByRole('button', { name: 'Pause' })).toBeVisible();
  // The screen counts by itself: the text moves below five minutes.
  await expect(stage).toContainText(/04:5\d/);
  await page.keyboard.press('Control+Shift+T');
  await expect(page.locator('#event-slides-pane').getByRole('button', { name: 'Resume' })).toBeVisible();
  const paused = await stage.innerText();
  expect(paused).toMatch(/04:5\d/);
});

test('an image item is added from the media picker, with its own title, and goes live as a picture; an audio item keeps Repeat from its player', async ({ console: page }) => {
  const files = makeMediaFiles(['Cross.png', 'Hymn tune.mp3']);
  try {
    await openEventsTab(page);
    const event = await call(page, 'create_event', { event: { name: 'Pictures' } });
    expect(event.ok).toBe(true);
    await page.keyboard.press('Control+2');
    await page.keyboard.press('Control+1');
    await expect(page.locator('#run-sheet-title')).toHaveText('Pictures');

    await addItem(page, 'Image');
    const picker = dialog(page, 'Add image');
    await expect(picker).toContainText('The library has no images yet.');
    // The browser shell opens the browser's own file chooser where the desktop shows its own.
    await chooseFiles(page, picker.getByRole('button', { name: 'Import', exact: true }), [files.path('Cross.png')]);
    await expect(picker.locator('.row')).toHaveCount(1);
    await picker.getByLabel('Title (optional)').fill('Welcome picture');
    await picker.getByRole('button', { name: 'Add image' }).click();
    await expect(picker).toBeHidden();
    await expect(sheetRows(page).locator('.item-title')).toHaveText(['Welcome picture']);
    const [stored] = (await call(page, 'list_event_items', { eventId: event.value })).value;
    expect(stored).toMatchObject({ kind: 'image', custom_title: 'Welcome picture' });

    const [output] = await Promise.all([page.waitForEvent('popup'), page.locator('#btn-output').click()]);
    await page.locator('.run-sheet').focus();
    await page.keyboard.press('ArrowRight');
    await expect(output.locator('.bg-layer img')).toHaveAttribute('src', /Cross|media/);

    await addItem(page, 'Audio');
    const audioPicker = dialog(page, 'Add audio file');
    await chooseFiles(page, audioPicker.getByRole('button', { name: 'Import', exact: true }), [files.path('Hymn tune.mp3')]);
    await expect(audioPicker.locator('.row')).toHaveCount(1);
    await audioPicker.getByRole('button', { name: 'Add audio file' }).click();
    await expect(audioPicker).toBeHidden();
    await expect(page.locator('#event-slides-title')).toHaveText('Hymn tune');
    const repeat = page.locator('.slide-list .row .player').getByRole('button', { name: 'Repeat' });
    await expect(repeat).toHaveAttribute('aria-pressed', 'false');
    await repeat.click();
    await expect(repeat).toHaveAttribute('aria-pressed', 'true');
    const audioItem = async () => (await call(page, 'list_event_items', { eventId: event.value })).value.find((it) => it.kind === 'audio');
    await expect.poll(async () => (await audioItem())?.repeat).toBe(true);
  } finally {
    files.remove();
  }
});

test('save as template, use the template, duplicate and delete', async ({ console: page }) => {
  await openEventsTab(page);
  const event = await call(page, 'create_event', { event: { name: 'Easter' } });
  await call(page, 'add_event_item', { eventId: event.value, item: { kind: 'slide', body: 'He is risen', lang: 'en' } });
  await call(page, 'add_event_item', { eventId: event.value, item: { kind: 'clock', clock_format: '12h' } });
  await page.keyboard.press('Control+2');
  await page.keyboard.press('Control+1');
  await expect(page.locator('#run-sheet-title')).toHaveText('Easter');

  await page.getByRole('button', { name: 'Edit event' }).click();
  await dialog(page, 'Edit event').getByRole('button', { name: 'Save as template' }).click();
  const save = dialog(page, 'Save as template');
  await expect(save.getByLabel('Template name')).toHaveValue('Easter template');
  await save.getByRole('button', { name: 'Save' }).click();
  await expect(page.getByRole('button', { name: 'Templates' })).toHaveAttribute('aria-pressed', 'true');
  await expect(page.locator('#run-sheet-title')).toHaveText('Easter template');
  await expect(sheetRows(page).locator('.tag')).toHaveText(['Text', 'Clock']);

  await page.getByRole('button', { name: 'Use template' }).click();
  const use = dialog(page, 'New event from this template');
  await use.getByLabel('Event name').fill('Easter 2027');
  await use.getByRole('button', { name: 'Create' }).click();
  await expect(page.getByRole('button', { name: 'Events', exact: true })).toHaveAttribute('aria-pressed', 'true');
  await expect(page.locator('#run-sheet-title')).toHaveText('Easter 2027');
  await expect(sheetRows(page).locator('.tag')).toHaveText(['Text', 'Clock']);

  await page.getByRole('button', { name: 'Edit event' }).click();
  await dialog(page, 'Edit event').getByRole('button', { name: 'Duplicate' }).click();
  const dup = dialog(page, 'Duplicate event');
  await expect(dup.getByLabel('Name of the copy')).toHaveValue('Easter 2027 (copy)');
  await dup.getByRole('button', { name: 'Duplicate' }).click();
  await expect(page.locator('#run-sheet-title')).toHaveText('Easter 2027 (copy)');
  await expect(page.locator('.event-list .event-name')).toHaveText(['Easter 2027 (copy)', 'Easter 2027', 'Easter']);

  await page.getByRole('button', { name: 'Edit event' }).click();
  await dialog(page, 'Edit event').getByRole('button', { name: 'Delete' }).click();
  const confirm = dialog(page, 'Delete event');
  await expect(confirm).toContainText('Delete Easter 2027 (copy) and its run sheet?');
  await confirm.getByRole('button', { name: 'Delete' }).click();
  await expect(page.locator('.event-list .event-name')).toHaveText(['Easter 2027', 'Easter']);
  const list = await call(page, 'list_events', { templates: false });
  expect(list.value.map((e) => e.name)).toEqual(['Easter 2027', 'Easter']);
});

test('print builds the printable sheet, and the text export is the backend’s text', async ({ console: page, app }, testInfo) => {
  const { songId } = await openEventsTab(page);
  const event = await call(page, 'create_event', { event: { name: 'Evening: songs/prayer' } });
  await call(page, 'add_event_item', { eventId: event.value, item: { kind: 'song', song_id: songId } });
  await call(page, 'add_event_item', { eventId: event.value, item: { kind: 'slide', body: 'Line one\n\nLine three', lang: 'en' } });
  await page.keyboard.press('Control+2');
  await page.keyboard.press('Control+1');
  await expect(page.locator('#run-sheet-title')).toHaveText('Evening: songs/prayer');

  // Printing: the dialog closes, the sheet is built, then the page prints it.
  await page.evaluate(() => {
    window.print = () =>
      new Promise((resolve) => {
        window.__printed = document.getElementById('print-sheet').innerText;
        window.__finishPrint = resolve;
      });
  });
  await page.getByRole('button', { name: 'Print', exact: true }).click();
  const exportDialog = dialog(page, 'Print or save \u201cEvening: songs/prayer\u201d');
  await expect(exportDialog.getByRole('radio', { name: 'With song lyrics and slide text' })).toBeChecked();
  await page.screenshot({ path: testInfo.outputPath('export-dialog.png') });
  await exportDialog.getByRole('radio', { name: 'With lyrics, chords and slide text' }).check();
  await exportDialog.getByRole('button', { name: 'Print or save as PDF' }).click();
  await expect(exportDialog).toBeHidden();
  await expect.poll(() => page.evaluate(() => window.__printed ?? null)).toContain('Lantern light upon the hill');
  await page.emulateMedia({ media: 'print' });
  await expect(page.locator('#print-sheet')).toBeVisible();
  await expect(page.locator('#console')).toBeHidden();
  await expect(page.locator('#print-sheet .ps-item')).toHaveCount(2);
  await page.screenshot({ path: testInfo.outputPath('printed.png') });
  // What the printer gets: Chromium lays the sheet out on paper pages.
  const pdf = await page.pdf({ path: testInfo.outputPath('printed.pdf'), format: 'A4' });
  expect(pdf.subarray(0, 5).toString()).toBe('%PDF-');
  await page.evaluate(() => window.__finishPrint());
  await expect(page.locator('#print-sheet .ps-item')).toHaveCount(0);
  await page.emulateMedia({ media: 'screen' });

  // Saving as text: the save dialog of the browser shell is a prompt for a path.
  const target = path.join(app.dataDir, 'evening');
  page.once('dialog', (d) => {
    expect(d.defaultValue()).toBe('Evening- songs-prayer.txt');
    d.accept(target);
  });
  await page.getByRole('button', { name: 'Print', exact: true }).click();
  await exportDialog.getByRole('button', { name: 'Save as text file' }).click();
  await expect(exportDialog.getByRole('status')).toHaveText('Saved.');
  const expected = await call(page, 'export_run_sheet_text', { eventId: event.value, includeLyrics: true, includeChords: false, transposes: {} });
  expect(fs.readFileSync(`${target}.txt`, 'utf8')).toBe(expected.value);

  // A place that cannot be written: the system's reason shows, the dialog stays.
  page.once('dialog', (d) => d.accept(path.join(app.dataDir, 'no-such-folder', 'plan.txt')));
  await exportDialog.getByRole('button', { name: 'Save as text file' }).click();
  await expect(exportDialog.getByRole('alert')).not.toBeEmpty();
  await expect(exportDialog.getByRole('status')).toBeEmpty();
  await expect(exportDialog).toBeVisible();
  expect(fs.existsSync(path.join(app.dataDir, 'no-such-folder'))).toBe(false);
});
