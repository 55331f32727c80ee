// The Media tab, the background picker and the video remote control through the browser
// shell, with real files made by ffmpeg for each test.
import fs from 'node:fs';
import path from 'node:path';
import { test as base, expect, call, chooseFiles } from './fixtures.js';
import { makeMediaFiles } from './media-files.js';

// Made once per worker (ffmpeg is slow on a busy machine); tests only read them.
const test = base.extend({
  files: [
    async ({}, use) => {
      const files = makeMediaFiles();
      await use(files);
      files.remove();
    },
    { scope: 'worker', timeout: 300000 },
  ],
});

// Each test imports and decodes real files and opens windows: more than the suite's usual work.
test.slow();

const GOOD = ['Sunrise clip.mp4', 'Waves.webm', 'Hymn tune.mp3', 'Organ.m4a', 'Bell.wav', 'Cross.png', 'Hills.jpg'];
const SHOTS = 'test-results/media';

async function openMediaTab(page) {
  // Start-up can take a while on a busy machine.
  await expect(page.locator('body[data-ready="true"]')).toBeAttached({ timeout: 30000 });
  await page.locator('#tab-media').click();
  await expect(page.locator('#view-media')).toBeVisible();
}

// The browser shell opens the browser's own file chooser where the desktop shows its own.
const importWith = chooseFiles;

const view = (page) => page.locator('#view-media');
const rows = (page) => view(page).locator('.media-list .row');
const status = (page) => view(page).locator('.media-status');

test('importing makes thumbnails and rows; a file that cannot be decoded leaves nothing', async ({ console: page, files, app }) => {
  await openMediaTab(page);
  await expect(view(page).locator('.media-empty')).toHaveText('No media yet. Import images, videos or audio, or drop files here.');
  await importWith(page, view(page).getByRole('button', { name: 'Import', exact: true }), [...GOOD, 'Broken.mp4'].map(files.path));

  await expect(status(page)).toHaveText('"Broken" cannot be played by this app. Try an H.264 MP4 video.', { timeout: 45000 });
  await expect(rows(page)).toHaveCount(GOOD.length);
  const listed = (await call(page, 'list_media', {})).value;
  expect(listed.map((m) => m.name).sort()).toEqual(GOOD.map((n) => n.replace(/\.[^.]+$/, '')).sort());
  for (const m of listed) {
    if (m.kind === 'audio') expect(m.thumb, m.name).toBeNull();
    else {
      expect(m.thumb, m.name).toBe(path.join(app.mediaDir, `${m.id}-thumb.jpg`));
      expect(fs.readFileSync(m.thumb).subarray(0, 3)).toEqual(Buffer.from([0xff, 0xd8, 0xff]));
    }
  }
  // Nothing of the broken file is left in the library folder.
  expect(fs.readdirSync(app.mediaDir).filter((f) => !f.includes('-thumb')).length).toBe(GOOD.length);

  const tabs = view(page).locator('.media-tabs .tab');
  await expect(tabs).toHaveText(['All7', 'Images2', 'Videos2', 'Audio3']);
  // The rows show a thumbnail for pictures and videos and a music note for audio.
  const clip = rows(page).filter({ hasText: 'Sunrise clip' });
  await expect(clip.locator('img')).toHaveAttribute('src', /thumb\.jpg/);
  await expect(clip.locator('.media-meta')).toHaveText(/^Video · \d+ KB$/);
  await expect(rows(page).filter({ hasText: 'Hymn tune' }).locator('.audio-art')).toHaveCount(1);

  // A chosen video plays in the preview, muted and looping; an audio file gets a player.
  await clip.click();
  const video = view(page).locator('.media-preview video');
  await expect(video).toHaveJSProperty('muted', true);
  await expect(video).toHaveJSProperty('loop', true);
  await expect.poll(() => video.evaluate((v) => v.currentTime)).toBeGreaterThan(0);
  await expect(view(page).getByRole('button', { name: 'Rename' })).toBeEnabled();
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: `${SHOTS}/media-list.png` });

  await video.evaluate((v) => {
    v.dataset.mark = 'before';
  });
  await view(page).getByRole('button', { name: 'Grid' }).click();
  // The same preview keeps playing: switching the view does not restart the video.
  await expect(view(page).locator('.media-preview video[data-mark="before"]')).toHaveCount(1);
  const cards = view(page).locator('.media-grid .cell');
  await expect(cards).toHaveCount(GOOD.length);
  await expect(cards.filter({ hasText: 'Sunrise clip' })).toHaveAttribute('aria-selected', 'true');
  await expect(view(page).locator('.media-grid .media-badge')).toHaveCount(2);
  await page.screenshot({ path: `${SHOTS}/media-grid.png` });
  expect(await page.evaluate(() => localStorage.getItem('mediaView'))).toBe('grid');

  // Leaving the tab takes the preview down: no video keeps decoding behind another tab.
  await page.locator('#tab-songs').click();
  await expect(view(page).locator('.media-preview video')).toHaveCount(0);
  await page.locator('#tab-media').click();
  await expect(view(page).locator('.media-preview video')).toHaveCount(1);

  await cards.filter({ hasText: 'Organ' }).click();
  const player = view(page).locator('.media-preview .player');
  await expect(player.locator('.player-time').last()).toHaveText('0:03');
  await player.getByRole('button', { name: 'Play' }).click();
  await expect(player.getByRole('button', { name: 'Pause' })).toBeVisible();
  await player.getByRole('button', { name: 'Pause' }).click();
});

test('importing a video while Images is shown switches to All and selects it', async ({ console: page, files }) => {
  await openMediaTab(page);
  await view(page).getByRole('tab', { name: 'Images' }).click();
  await expect(view(page).locator('.media-empty')).toHaveText('No images yet. Import some, or drop files here.');
  await importWith(page, view(page).getByRole('button', { name: 'Import', exact: true }), [files.path('Hills.jpg'), files.path('Waves.webm')]);
  await expect(view(page).getByRole('tab', { name: /^All/ })).toHaveAttribute('aria-selected', 'true');
  await expect(rows(page).filter({ hasText: 'Waves' })).toHaveAttribute('aria-selected', 'true');
  await expect(view(page).locator('.media-preview-name')).toHaveText('Waves');
  expect(await page.evaluate(() => localStorage.getItem('mediaTab'))).toBe('all');
});

test('rename, and delete with the Delete key but never with Backspace', async ({ console: page, files }) => {
  await openMediaTab(page);
  await importWith(page, view(page).getByRole('button', { name: 'Import', exact: true }), [files.path('Cross.png'), files.path('Hills.jpg'), files.path('Bell.wav')]);
  await expect(rows(page)).toHaveCount(3);

  await rows(page).filter({ hasText: 'Cross' }).click();
  await view(page).getByRole('button', { name: 'Rename' }).click();
  const dialog = page.getByRole('dialog', { name: 'Rename image' });
  const name = dialog.getByLabel('Name');
  await name.fill('   ');
  await dialog.getByRole('button', { name: 'Rename' }).click();
  await expect(dialog.locator('.form-error')).toHaveText('Give it a name.');
  await name.fill('  Old rugged cross ');
  await name.press('Enter');
  await expect(dialog).toHaveCount(0);
  const renamed = rows(page).filter({ hasText: 'Old rugged cross' });
  await expect(renamed).toHaveAttribute('aria-selected', 'true');

  // Backspace in the list does nothing; Delete asks first.
  await view(page).locator('.media-list').focus();
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Delete');
  const confirm = page.getByRole('dialog', { name: 'Delete from library' });
  await expect(confirm).toHaveText(/Delete Old rugged cross from the library\?/);
  await expect(page.getByRole('dialog')).toHaveCount(1);
  await expect(confirm.locator('strong')).toHaveText('Old rugged cross');
  await confirm.getByRole('button', { name: 'Cancel' }).click();
  await expect(rows(page)).toHaveCount(3);

  const order = await rows(page).locator('.media-name').allTextContents();
  const at = order.indexOf('Old rugged cross');
  const expectedNext = order[at + 1] ?? order[at - 1];
  await view(page).locator('.media-list').focus();
  await page.keyboard.press('Delete');
  await confirm.getByRole('button', { name: 'Delete' }).click();
  await expect(rows(page)).toHaveCount(2);
  await expect(rows(page).filter({ hasText: expectedNext })).toHaveAttribute('aria-selected', 'true');
  expect((await call(page, 'list_media', {})).value.map((m) => m.name)).not.toContain('Old rugged cross');
});

async function openDefaultBackground(page) {
  // Start-up can take a while on a busy machine.
  await expect(page.locator('body[data-ready="true"]')).toBeAttached({ timeout: 30000 });
  await page.locator('#tab-songs').click();
  const pane = page.locator('#songs-live-slot');
  await pane.getByRole('button', { name: 'Display settings' }).click();
  await pane.getByRole('button', { name: 'Background', exact: true }).click();
  const dialog = page.getByRole('dialog', { name: 'Default background' });
  await expect(dialog).toBeVisible();
  return dialog;
}

async function choose(page, dialog, label, option) {
  await dialog.getByRole('button', { name: label, exact: true }).click();
  await page.locator('.select-popup .row', { hasText: option }).first().click();
}

// Drops in the browser shell arrive as file addresses, as a file manager gives them.
async function dropFiles(page, paths) {
  await page.evaluate((list) => {
    const data = new DataTransfer();
    data.setData('text/uri-list', list.map((p) => `file://${encodeURI(p)}`).join('\r\n'));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, paths);
}

test('files dropped while a background picker is open are imported there', async ({ console: page, files }) => {
  const dialog = await openDefaultBackground(page);
  await expect(dialog.getByRole('tab', { name: 'Colour' })).toHaveAttribute('aria-selected', 'true');
  await dropFiles(page, [files.path('Bell.wav'), files.path('Cross.png')]);
  await expect(dialog.getByRole('tab', { name: 'Image / video' })).toHaveAttribute('aria-selected', 'true');
  await expect(dialog.locator('.media-status')).toHaveText('Only images and videos can be used here. The others were added to the Media library.');
  await expect(dialog.locator('.media-picker-list .row')).toHaveText([/Cross/]);
  await expect(dialog.locator('.media-picker-list .row')).toHaveAttribute('aria-selected', 'true');
  await dialog.getByRole('button', { name: 'Cancel' }).click();

  // With no dialog open, the Media tab takes drops while it is shown.
  await openMediaTab(page);
  await expect(rows(page)).toHaveCount(2);
  await dropFiles(page, [files.path('Waves.webm')]);
  await expect(rows(page).filter({ hasText: 'Waves' })).toHaveAttribute('aria-selected', 'true');
  await expect(rows(page)).toHaveCount(3);
});

test.describe('on the output', () => {
  test.use({ displays: '1920x1080+0+0,1280x720+1920+0' });

  async function startOutput(page) {
    const [output] = await Promise.all([page.waitForEvent('popup'), page.locator('#btn-output').click()]);
    await output.waitForLoadState();
    return output;
  }

  const newestLayer = (output) => output.locator('#stage .stage-bg .bg-layer:last-child');

  test('a picture with its fit and darkening becomes the default background; deleting it goes back to a colour', async ({ console: page, files }) => {
    const dialog = await openDefaultBackground(page);
    await dialog.getByRole('tab', { name: 'Image / video' }).click();
    await expect(dialog.locator('.media-empty')).toHaveText('The library is empty. Use Import to add an image or video, or drop files here.');
    await dialog.getByRole('button', { name: 'Apply' }).click();
    await expect(dialog.locator('.form-error')).toHaveText('Choose an image or video, or import one.');

    await importWith(page, dialog.getByRole('button', { name: 'Import', exact: true }), [files.path('Hymn tune.mp3'), files.path('Hills.jpg')]);
    await expect(dialog.locator('.media-status')).toHaveText('Only images and videos can be used here. The others were added to the Media library.');
    await expect(dialog.locator('.media-picker-list .row')).toHaveCount(1);
    await expect(dialog.locator('.media-picker-list .row')).toHaveAttribute('aria-selected', 'true');
    await choose(page, dialog, 'Fit', 'Fit inside (no crop)');
    await choose(page, dialog, 'Darken (keeps text readable)', '40%');
    await expect(dialog.locator('.bg-preview img')).toHaveCSS('object-fit', 'contain');
    await expect(dialog.locator('.bg-preview-dim')).toHaveCSS('opacity', '0.4');
    await expect(dialog.locator('.bg-preview-text')).toHaveText('Sample text');
    fs.mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: `${SHOTS}/background-picker.png` });
    await dialog.getByRole('button', { name: 'Apply' }).click();
    await expect(dialog).toHaveCount(0);
    await expect(page.locator('#songs-live-slot .display-bg-text')).toHaveText('Hills');
    const display = await page.evaluate(() => JSON.parse(localStorage.getItem('display')));
    expect(display).toMatchObject({ bgMode: 'media', bgFit: 'contain', bgDim: 40 });
    const hills = (await call(page, 'list_media', {})).value.find((m) => m.name === 'Hills');
    expect(display.bgMedia).toBe(hills.id);
    expect(hills.last_used).not.toBeNull();

    const output = await startOutput(page);
    await expect(newestLayer(output).locator('img')).toHaveCSS('object-fit', 'contain');
    await expect(newestLayer(output).locator('img')).toHaveJSProperty('complete', true);
    expect(await newestLayer(output).locator('img').evaluate((img) => img.naturalWidth)).toBe(800);
    await expect(newestLayer(output).locator('.bg-dim')).toHaveCSS('opacity', '0.4');

    // Deleting the picture says it is the default background, and the screens go to a colour.
    await page.locator('#tab-media').click();
    await rows(page).filter({ hasText: 'Hills' }).click();
    await view(page).getByRole('button', { name: 'Delete' }).click();
    const confirm = page.getByRole('dialog', { name: 'Delete from library' });
    await expect(confirm.locator('.media-delete-text')).toHaveText(
      'Delete Hills from the library? It is used by the default background. A background goes back to its default, and a run-sheet item that plays this file shows as missing.',
    );
    await confirm.getByRole('button', { name: 'Delete' }).click();
    await expect(newestLayer(output).locator('img')).toHaveCount(0);
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('display')).bgMode)).toBe('color');
  });

  test('a video background plays on the output, and the remote control drives a video item there', async ({ console: page, files }) => {
    const dialog = await openDefaultBackground(page);
    await dialog.getByRole('tab', { name: 'Image / video' }).click();
    await importWith(page, dialog.getByRole('button', { name: 'Import', exact: true }), [files.path('Sunrise clip.mp4')]);
    await expect(dialog.locator('.media-picker-list .row')).toHaveAttribute('aria-selected', 'true');
    await dialog.getByRole('button', { name: 'Apply' }).click();
    await expect(dialog).toHaveCount(0);

    const output = await startOutput(page);
    const background = newestLayer(output).locator('video');
    await expect(background).toHaveJSProperty('loop', true);
    await expect(background).toHaveJSProperty('muted', true);
    await expect.poll(() => background.evaluate((v) => v.currentTime)).toBeGreaterThan(0.2);

    // A video item goes live on the output (as the Events tab does when one starts, with the
    // state the console last sent and the item's video as background), and a remote control
    // in the console drives it through what the output reports.
    await output.evaluate(async () => {
      const api = await import('/js/core/api.js');
      window.__states = [];
      api.listen('output:state', (s) => window.__states.push(s));
    });
    await page.locator('#btn-black').click();
    await page.locator('#btn-black').click();
    await expect.poll(() => output.evaluate(() => window.__states.at(-1)?.black)).toBe(false);
    const last = await output.evaluate(() => window.__states.at(-1));
    const label = new URL(output.url()).searchParams.get('label');
    await page.evaluate(
      async ({ label, last }) => {
        const { createVideoPlayer } = await import('/js/media/media-player.js');
        const { resolveBackground } = await import('/js/live/background.js');
        const api = await import('/js/core/api.js');
        const [clip] = await api.invoke('list_media');
        const bar = createVideoPlayer(clip, {
          autoplay: false,
          start: () => {
            const setting = { mode: 'media', media_id: clip.id, once: true, autoplay: false };
            const background = resolveBackground(setting, {}, { [clip.id]: clip });
            api.emitTo(label, 'output:state', { ...last, background });
          },
        });
        bar.el.id = 'remote';
        Object.assign(bar.el.style, { position: 'fixed', left: '10px', bottom: '10px', zIndex: 1000, background: '#fff' });
        document.body.append(bar.el);
      },
      { label, last },
    );
    const remote = page.locator('#remote');
    await expect(remote.locator('.player-time').last()).toHaveText('0:03');
    // Auto play is off: the item arrives paused, and the first report of it starts it.
    await remote.getByRole('button', { name: 'Play' }).click();
    const item = newestLayer(output).locator('video[data-item="1"]');
    await expect(item).toHaveJSProperty('paused', false);
    await expect(remote.getByRole('button', { name: 'Pause' })).toBeVisible();
    await remote.getByRole('button', { name: 'Pause' }).click();
    await expect(item).toHaveJSProperty('paused', true);
    await expect(remote.getByRole('button', { name: 'Play' })).toBeVisible();
    await remote.locator('.player-pos').evaluate((slider) => {
      slider.value = '500';
      slider.dispatchEvent(new Event('change'));
    });
    await expect.poll(() => item.evaluate((v) => Math.round(v.currentTime * 10) / 10)).toBe(1.5);
    await remote.getByRole('button', { name: 'Repeat' }).click();
    await expect(item).toHaveJSProperty('loop', true);
    await expect(remote.getByRole('button', { name: 'Repeat' })).toHaveAttribute('title', 'Repeat: on');
  });
});
