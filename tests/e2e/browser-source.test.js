// Every screen as a browser source: the page a streaming program (OBS, whose browser source
// is Chromium) shows, opened here in a browser context of its own, as OBS would, with a
// transparent default background. It draws what the console sends that screen, with the
// screen's theme and transparency, window or not; its address answers only its own key.
import fs from 'node:fs';
import { test, expect, call } from './fixtures.js';
import { makeMediaFiles } from './media-files.js';
import { decodePng } from './png.js';

const SHOTS = 'test-results/e2e-shots';

const BODY = ['#Verse 1\nAmazing grace how sweet the sound', '#Chorus\nMy chains are gone\nI have been set free'].join('\n\n');

// The rectangles of the text the page draws, in CSS pixels.
function textRects(page) {
  return page.evaluate(() => {
    const rects = [];
    const walker = document.createTreeWalker(document.getElementById('stage'), NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const r of range.getClientRects()) rects.push({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
    }
    return rects;
  });
}

// Alpha of a grid of points of the screenshot: those `margin` pixels or more from any text,
// and the largest alpha inside the text's rectangles.
async function alphaAround(page, margin = 24) {
  const shot = decodePng(await page.screenshot({ omitBackground: true }));
  const rects = await textRects(page);
  const near = (x, y) => rects.some((r) => x > r.left - margin && x < r.right + margin && y > r.top - margin && y < r.bottom + margin);
  const away = new Set();
  let inText = 0;
  for (let y = 2; y < shot.height; y += 12) {
    for (let x = 2; x < shot.width; x += 12) {
      if (!near(x, y)) away.add(shot.alpha(x, y));
    }
  }
  for (const r of rects) {
    for (let y = Math.max(0, Math.floor(r.top)); y < Math.min(shot.height, r.bottom); y++) {
      for (let x = Math.max(0, Math.floor(r.left)); x < Math.min(shot.width, r.right); x++) inText = Math.max(inText, shot.alpha(x, y));
    }
  }
  return { away: [...away].sort((a, b) => a - b), inText, shot };
}

async function readyConsole(page) {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached({ timeout: 30000 });
  // A port of its own: tests run side by side, each with its own program.
  const moved = await call(page, 'set_browser_source_port', { port: 0 });
  expect(moved.ok, JSON.stringify(moved)).toBe(true);
  expect(moved.value.listening).toBe(true);
}

async function songSlides(page) {
  expect((await call(page, 'create_song', { song: { title: 'Lanterns Hymn', lang: 'en', body: BODY } })).ok).toBe(true);
  await page.locator('#tab-songs').click();
  const search = page.getByRole('searchbox', { name: 'Search songs' });
  await search.fill('lantern');
  await page.locator('.song-list .row', { hasText: 'Lanterns Hymn' }).click();
  await expect(page.locator('#song-title')).toHaveText('Lanterns Hymn');
  return page.locator('.slide-list .row');
}

async function screensCard(page, title) {
  await page.locator('#tab-screens').click();
  const card = page.locator('.screen-card', { has: page.locator('h3', { hasText: title }) });
  await expect(card).toHaveCount(1);
  return card;
}

async function choose(page, card, label, option) {
  await card.getByRole('button', { name: label, exact: true }).click();
  await page.locator('.select-popup .row', { hasText: option }).first().click();
}

// What OBS does: its own browser, no cookies of the console, the source's size.
async function openSource(browser, url, size = { width: 1280, height: 720 }) {
  const obs = await browser.newContext({ viewport: size });
  const page = await obs.newPage();
  const answer = await page.goto(url);
  expect(answer.status()).toBe(200);
  await expect(page.locator('html[data-connected="true"]')).toBeAttached();
  return { obs, page };
}

test('a screen that is only a browser source shows the lyrics over a transparent background, with no window', async ({ console: page, browser, context }) => {
  await readyConsole(page);
  let windows = 0;
  context.on('page', () => (windows += 1));

  // Added on the Screens tab; its card shows the address the command answers, and its size.
  await page.locator('#tab-screens').click();
  await page.getByRole('button', { name: 'Add browser source' }).click();
  const card = await screensCard(page, 'Browser source 1');
  const { value } = await call(page, 'browser_source_url', { label: 'src-1' });
  expect(value.url).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/source\/src-1\?key=[0-9a-f]{64}$/);
  await expect(card.locator('.source-address')).toHaveValue(value.url);
  await expect(card.locator('.source-size')).toHaveText('1920×1080');
  await choose(page, card, 'Transparent background of Browser source 1', 'Yes, for a browser source over video');

  const slides = await songSlides(page);
  const { obs, page: source } = await openSource(browser, value.url);
  await slides.nth(0).click();
  await expect(source.locator('#stage')).toContainText('Amazing grace how sweet the sound');
  await expect(source.locator('#stage')).not.toHaveClass(/hidden/);

  // Polled: the slide fades in.
  await expect.poll(async () => (await alphaAround(source)).inText, { message: 'the text is opaque' }).toBe(255);
  expect((await alphaAround(source)).away, 'everything away from the text is transparent').toEqual([0]);

  // The next slide arrives, with the theme's transition.
  await source.evaluate(() => {
    window.__animated = 0;
    const animate = Element.prototype.animate;
    Element.prototype.animate = function (...args) {
      if (this.closest('.layer-host')) window.__animated += 1;
      return animate.apply(this, args);
    };
  });
  await slides.nth(1).click();
  await expect(source.locator('#stage')).toContainText('I have been set free');
  await expect.poll(() => source.evaluate(() => window.__animated)).toBeGreaterThan(0);

  // The lower third for streams on it, kept as a picture: only its band has any colour, and
  // the band lets the video show through.
  await page.locator('#tab-screens').click();
  await choose(page, card, 'Theme', 'Lower third for streams');
  await expect
    .poll(() => source.evaluate(() => document.querySelector('.layer-host .layer')?.getBoundingClientRect().top ?? 0))
    .toBeGreaterThan(720 * 0.6);
  await expect(source.locator('#stage')).toContainText('I have been set free');
  fs.mkdirSync(SHOTS, { recursive: true });
  const bandAt = async () => (await alphaAround(source, 0)).shot.alpha(8, Math.round(720 * 0.93));
  await expect.poll(bandAt, { message: 'the band has faded in' }).toBeGreaterThan(100);
  const band = await alphaAround(source, 0);
  expect(band.shot.alpha(640, 40), 'above the band').toBe(0);
  const bandAlpha = band.shot.alpha(8, Math.round(720 * 0.93));
  expect(bandAlpha, 'the band is translucent').toBeGreaterThan(100);
  expect(bandAlpha).toBeLessThan(230);
  await source.screenshot({ path: `${SHOTS}/source-lower-third.png`, omitBackground: true });

  expect(windows, 'no window was opened for it').toBe(0);
  await obs.close();
});

test.describe('with pictures', () => {
  test.use({ displays: '1280x720+0+0' });
  let files;
  test.beforeAll(() => {
    files = makeMediaFiles(['Hills.jpg']);
  });
  test.afterAll(() => files?.remove());

  test('a picture background still draws on a transparent source, and a wrong, missing or replaced key is refused', async ({ console: page, browser }) => {
    await readyConsole(page);
    const imported = await call(page, 'import_media_paths', { paths: [files.path('Hills.jpg')] });
    expect(imported.ok, JSON.stringify(imported)).toBe(true);
    const hills = (await call(page, 'list_media', {})).value.find((m) => m.name === 'Hills');
    await page.evaluate((id) => localStorage.setItem('display', JSON.stringify({ bgMode: 'media', bgMedia: id, bgFit: 'cover' })), hills.id);
    await page.reload();
    await expect(page.locator('body[data-ready="true"]')).toBeAttached({ timeout: 30000 });
    const card = await screensCard(page, 'Screen 1');
    await choose(page, card, 'Transparent background of Screen 1', 'Yes, for a browser source over video');
    await expect(card.locator('.source-size')).toHaveText('1280×720');
    const { value } = await call(page, 'browser_source_url', { label: 'out-0' });
    await expect(card.locator('.source-address')).toHaveValue(value.url);

    const { obs, page: source } = await openSource(browser, value.url);
    const picture = source.locator('.stage-bg .bg-layer:last-child img');
    await expect(picture).toHaveJSProperty('complete', true);
    expect(await picture.evaluate((img) => img.naturalWidth)).toBe(800);
    expect(await picture.evaluate((img) => new URL(img.src).pathname)).toMatch(/^\/source\/out-0\/media\//);
    // Polled: the picture fades in over the screen's background transition.
    await expect.poll(async () => (await alphaAround(source)).away, { message: 'the picture is opaque everywhere' }).toEqual([255]);

    // Refused: another key, none, and the key of another screen.
    const other = (await call(page, 'browser_source_url', { label: 'out-stream' })).value.url;
    const bad = new URL(value.url);
    const refused = [
      ['a wrong key', `${bad.origin}${bad.pathname}?key=${'0'.repeat(64)}`],
      ['no key', `${bad.origin}${bad.pathname}`],
      ["another screen's key", `${bad.origin}${bad.pathname}?key=${new URL(other).searchParams.get('key')}`],
    ];
    for (const [what, url] of refused) {
      const answer = await obs.request.get(url);
      expect(answer.status(), what).toBe(403);
      expect(answer.headers()['access-control-allow-origin'], what).toBeUndefined();
    }

    // New key: the open page stops at once, the old address is refused, the new one works.
    await card.getByRole('button', { name: 'New key' }).click();
    await expect(card.locator('.source-address')).not.toHaveValue(value.url);
    const renewed = await card.locator('.source-address').inputValue();
    expect((await call(page, 'browser_source_url', { label: 'out-0' })).value.url).toBe(renewed);
    await expect(source.locator('html[data-connected="false"]')).toBeAttached();
    await expect(source.locator('#stage')).toHaveClass(/hidden/);
    expect((await obs.request.get(value.url)).status()).toBe(403);
    const again = await obs.newPage();
    expect((await again.goto(renewed)).status()).toBe(200);
    await expect(again.locator('.stage-bg .bg-layer:last-child img')).toHaveJSProperty('complete', true);
    await obs.close();
  });
});

test('the Screens tab card shows each screen as a browser source, in light and dark', async ({ console: page }) => {
  await readyConsole(page);
  const card = await screensCard(page, 'Stream window');
  await expect(card.locator('.source-address')).toHaveValue(/\/source\/out-stream\?key=/);
  await expect(card.getByRole('button', { name: 'Copy' })).toBeEnabled();
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: `${SHOTS}/screens-sources-light.png` });
  await page.evaluate(() => {
    document.documentElement.dataset.theme = 'dark';
  });
  await page.screenshot({ path: `${SHOTS}/screens-sources-dark.png` });

  // Another program on the chosen port: the operator is told, and the old port goes on serving.
  const port = (await call(page, 'browser_sources', {})).value.port;
  const net = await import('node:net');
  const blocker = net.createServer();
  await new Promise((resolve) => blocker.listen(0, '127.0.0.1', resolve));
  const taken = blocker.address().port;
  const refused = await call(page, 'set_browser_source_port', { port: taken });
  expect(refused).toEqual({
    ok: false,
    type: 'string',
    error: `Port ${taken} on 127.0.0.1 is in use by another program, so the browser sources cannot be served there. Choose another port.`,
  });
  expect((await call(page, 'browser_sources', {})).value).toMatchObject({ port, listening: true, problem: null });
  blocker.close();
});
