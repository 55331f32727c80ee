// The real program in its browser shell, in WebKitGTK: the pages the desktop program shows,
// talking to the backend through the real bridge and event stream. Tests of the console
// (search a song, put a slide live, the output follows) belong in this file.
import { describe, beforeAll, afterAll, inject } from 'vitest';
import { useWebKitPage, ARTEFACTS } from './runner.js';
import { startProgram } from '../e2e/program.js';
import { stanzaState, expectStanzaDrawn } from '../browser/shared/output.js';
import { makeMediaFiles } from '../e2e/media-files.js';

const { test, expect } = useWebKitPage();

describe('through the browser shell', () => {
  let app;
  beforeAll(async () => {
    app = await startProgram({ exe: inject('programExe') });
  });
  afterAll(async () => {
    if (app) expect(await app.stop(), 'the program ends cleanly on SIGTERM').toBe(0);
  });

  // Opens the console through the token address, as the desktop program's user would.
  async function openConsole(page) {
    await page.goto(app.url);
    await expect.poll(() => page.url()).toBe(`${app.origin}/index.html`);
  }

  test('the console opens and is kept as a picture', async ({ page }) => {
    await openConsole(page);
    await expect(page.locator('body')).toBeVisible();
    await page.screenshot({ path: `${ARTEFACTS}/console.png` });
  });

  // The operator's first minute: find a song by typing, put a slide live with the mouse,
  // step with the keyboard; the preview follows.
  test('console smoke: a song found by typing goes live and steps, and the preview follows', async ({ page }) => {
    await openConsole(page);
    // Start-up ends by marking the page ready (a busy machine can take a while).
    await page.waitForFunction(() => document.body.dataset.ready === 'true', undefined, { timeout: 30000 });
    const body = '#Verse 1\nAmazing grace how sweet the sound\n\n#Chorus\nMy chains are gone\nI have been set free\n\n#Verse 2\nTwas grace that taught my heart to fear';
    await page.evaluate(
      async (b) => (await import('/js/core/api.js')).invoke('create_song', { song: { title: 'Lanterns Hymn', lang: 'en', body: b } }),
      body,
    );
    await page.locator('#tab-songs').click();
    await page.locator('input[aria-label="Search songs"]').focus();
    await page.keyboard.type('lantern');
    await expect(page.locator('.song-list .row')).toHaveCount(1);
    // The list may still redraw the row for a late answer to an earlier keystroke, which can
    // take a click; opening the song is harmless to repeat.
    await expect
      .poll(async () => {
        await page.locator('.song-list .row').click();
        return (await page.locator('#song-title').state()).text;
      })
      .toBe('Lanterns Hymn');
    await expect(page.locator('.slide-list .row')).toHaveCount(3);
    // The second slide row, named so the locator can reach it. The slide list may draw its
    // rows again meanwhile (display settings or fonts that arrive late), which drops the name
    // or moves the row under the pointer; clicking it again is harmless.
    await expect
      .poll(async () => {
        await page.evaluate(() => document.querySelectorAll('.slide-list .row')[1]?.setAttribute('id', 'smoke-slide-2'));
        await page.locator('#smoke-slide-2').click();
        return (await page.locator('#view-songs .live-line .live-text').state()).text;
      })
      .toBe('Live \u00b7 Lanterns Hymn \u00b7 slide 2');
    await expect(page.locator('#view-songs .monitor-stage')).toContainText('My chains are gone');

    await page.evaluate(() => document.querySelectorAll('.slide-list .row')[1].focus());
    await page.keyboard.press('ArrowRight');
    await expect(page.locator('#view-songs .live-line .live-text')).toHaveText('Live \u00b7 Lanterns Hymn \u00b7 slide 3');
    await expect(page.locator('#view-songs .monitor-stage')).toContainText('Twas grace that taught');
    await page.screenshot({ path: `${ARTEFACTS}/console-live.png` });
  });

  test('an output window draws the state the console pushes to it', async ({ page }) => {
    await openConsole(page);
    const state = await stanzaState(page);
    // The console answers output:ready with the state for that window, as the screen
    // manager does.
    await page.evaluate(async (s) => {
      const api = await import('/js/core/api.js');
      window.__ready = [];
      api.listen('output:ready', ({ label }) => {
        window.__ready.push(label);
        api.emitTo(label, 'output:state', s);
      });
      await api.eventsReady();
    }, state);
    const consoleWindow = await page.window();
    // The window is opened by its address, as a capture program or a second browser would,
    // so the console's own window.open is answered as a popup blocker would.
    const answer = await page.evaluate(async () => {
      window.open = () => null;
      return (await import('/js/core/api.js')).invoke('open_screen', { label: 'out-0', x: 0, y: 0 });
    });
    expect(answer).toBe(null);
    await page.openWindow(`${app.origin}/output.html?label=out-0`);
    await expect.poll(() => page.url()).toContain('/output.html?label=out-0');
    // Known engine fault, left open: in WebKitGTK's MiniBrowser an output page of the browser
    // shell keeps Malayalam that was laid out before its web font arrived as "no glyph" boxes
    // (the desktop shell draws it right, checked under Xvfb). Chromium runs the glyph check.
    await expectStanzaDrawn(page, expect, { checkGlyphs: false });
    await page.screenshot({ path: `${ARTEFACTS}/output.png` });
    await page.switchTo(consoleWindow);
    expect(await page.evaluate(() => window.__ready)).toEqual(['out-0']);
  });

  // What the desktop window's engine decodes: real files (H.264/AAC MP4, MP3, PNG) dropped on
  // the Media tab get their thumbnails and lengths in WebKitGTK, and the tab is kept as pictures.
  describe('media', () => {
    // Made once (ffmpeg is slow on a busy machine), with a time limit of their own.
    let files;
    beforeAll(() => {
      files = makeMediaFiles();
    }, 300000);
    afterAll(() => files?.remove());

    test('the Media tab imports real files and shows them as a list and a grid', async ({ page }) => {
      await openConsole(page);
      await page.waitForFunction(() => document.body.dataset.ready === 'true', undefined, { timeout: 30000 });
      await page.locator('#tab-media').click();
      const paths = ['Sunrise clip.mp4', 'Hymn tune.mp3', 'Cross.png'].map(files.path);
      await page.evaluate(async (list) => {
        (await import('/js/core/file-drop.js')).dispatchDrop(list);
        return true;
      }, paths);
      const rows = () => page.evaluate(() => document.querySelectorAll('#view-media .media-list .row').length);
      await expect.poll(rows, { timeout: 60000 }).toBe(3);
      expect(await page.evaluate(() => document.querySelector('#view-media .media-status').textContent)).toBe('');
      const listed = await page.evaluate(async () => (await import('/js/core/api.js')).invoke('list_media'));
      expect(listed.map((m) => [m.kind, m.thumb != null])).toEqual(expect.arrayContaining([['video', true], ['audio', false], ['image', true]]));
      await page.evaluate(() => {
        [...document.querySelectorAll('#view-media .media-list .row')].find((r) => r.textContent.includes('Sunrise')).id = 'wk-clip';
        return true;
      });
      await page.locator('#wk-clip').click();
      await expect
        .poll(() => page.evaluate(() => document.querySelector('#view-media .media-preview video')?.currentTime ?? 0), { timeout: 20000 })
        .toBeGreaterThan(0);
      await page.screenshot({ path: `${ARTEFACTS}/media-list.png` });
      await page.locator('#view-media [aria-label="Grid"]').click();
      const card = await page.locator('#view-media .media-grid .cell').boundingBox();
      expect(card.height).toBeGreaterThan(90);
      await page.screenshot({ path: `${ARTEFACTS}/media-grid.png` });
    });
  });
});
