// The band's phones through the real program: Settings turns sharing on, a phone-sized
// page joins with the join code and follows a live song in its own key, a wrong code is
// refused, and Remove cuts the device off. The devices' server listens on 127.0.0.1 here.
import { test, expect, call } from './fixtures.js';

process.env.CANDLEWICK_TEAM_HOST = '127.0.0.1';
process.env.CANDLEWICK_TEAM_PORT = '0';

const PHONE = { width: 360, height: 740 };
const WIDE = [
  '#Verse 1',
  '[G]Amazing [G7]grace how [C]sweet the [G]sound, that [Em]saved a [D]wretch like [G]me, I once was lost but [C]now am [G]found',
  '[Em]Was blind but [D/F#]now I [G]see',
  '',
  '#Chorus',
  '[C]My chains are [G]gone, I\'ve been set [D]free',
].join('\n');
const SECOND = '#Verse 1\n[D]Be thou my [A]vision, O [G]Lord of my [D]heart';

async function shareAndJoin(consolePage, browser, app) {
  const on = await call(consolePage, 'set_team_sharing', { enabled: true });
  expect(on.ok).toBe(true);
  const origin = `http://127.0.0.1:${on.value.port}`;
  const phone = await browser.newContext({ viewport: PHONE, hasTouch: true, isMobile: true });
  const page = await phone.newPage();
  await page.goto(`${origin}/team/`);
  return { page, code: on.value.join_code, origin, phone };
}

async function join(page, code) {
  await page.locator('#team-code').fill(code);
  await page.locator('#team-name').fill('Bass');
  await page.getByRole('button', { name: 'Join' }).click();
}

async function showSong(page, title, slide) {
  await page.keyboard.press('Control+2');
  const search = page.getByRole('searchbox', { name: 'Search songs' });
  await search.fill(title);
  await page.locator('.song-list .row', { hasText: title }).first().click();
  await expect(page.locator('#song-title')).toHaveText(title);
  await page.locator('.slide-list .row').nth(slide).click();
}

test('a phone joins, follows the live song in its own key at 360 px, and Remove cuts it off', async ({ console: consolePage, app, browser }) => {
  await expect(consolePage.locator('body[data-ready="true"]')).toBeAttached();
  for (const [title, body, key] of [
    ['Lanterns Hymn', WIDE, 'G'],
    ['Vision Hymn', SECOND, 'D'],
  ])
    expect((await call(consolePage, 'create_song', { song: { title, lang: 'en', body, key } })).ok).toBe(true);
  const { page, code } = await shareAndJoin(consolePage, browser, app);

  // A wrong code is refused in plain words; the right one lets the device in.
  await join(page, code === '000000' ? '111111' : '000000');
  await expect(page.locator('#team-join-error')).toContainText('join code is not right');
  await join(page, code);
  await expect(page.locator('.empty')).toHaveText('Nothing is live');

  await showSong(consolePage, 'Lanterns Hymn', 0);
  await expect(page.locator('.slide.live')).toContainText('Amazing');
  await expect(page.locator('.slide.live .chord').first()).toHaveText('G');
  // Up two, capo two: the shapes are as written, the key names both.
  await page.getByRole('button', { name: 'Transpose up' }).click();
  await page.getByRole('button', { name: 'Transpose up' }).click();
  await expect(page.locator('.slide.live .chord').first()).toHaveText('A');
  await page.getByRole('button', { name: 'Capo up' }).click();
  await page.getByRole('button', { name: 'Capo up' }).click();
  await expect(page.locator('#team-key')).toHaveText('Key of A · Capo 2 · shapes in G');
  await expect(page.locator('.slide.live .chord').first()).toHaveText('G');

  // Reflowed to the width: nothing past the edge, no sideways scroll, no chord over another.
  const boxes = await page.evaluate(() => {
    const rect = (el) => el.getBoundingClientRect();
    const chords = [...document.querySelectorAll('.slide .chord')].filter((c) => c.textContent).map((c) => {
      const r = rect(c);
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    });
    const all = [...document.querySelectorAll('main *')].map((e) => rect(e).right);
    return { chords, right: Math.max(...all), scroll: document.documentElement.scrollWidth, width: window.innerWidth };
  });
  expect(boxes.scroll).toBeLessThanOrEqual(boxes.width);
  expect(boxes.right).toBeLessThanOrEqual(boxes.width);
  const overlaps = boxes.chords.filter((a, i) =>
    boxes.chords.some((b, j) => j > i && a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5),
  );
  expect(overlaps).toEqual([]);
  expect(new Set(boxes.chords.map((c) => Math.round(c.top))).size, 'the long line wraps onto several rows').toBeGreaterThan(2);

  // The player's key is kept for the next slide, the next song and a reload of the page.
  await showSong(consolePage, 'Vision Hymn', 0);
  await expect(page.locator('.slide.live')).toContainText('vision');
  await expect(page.locator('.slide.live .chord').first()).toHaveText('D');
  await expect(page.locator('#team-key')).toHaveText('Key of E · Capo 2 · shapes in D');
  await page.reload();
  await expect(page.locator('#team-transpose')).toHaveText('2');
  await expect(page.locator('#team-capo')).toHaveText('2');
  await expect(page.locator('.slide.live .chord').first()).toHaveText('D');

  // Remove: the stream closes and the page asks for the join code again.
  const devices = (await call(consolePage, 'team_sharing', {})).value.devices;
  expect(devices.map((d) => [d.name, d.view])).toEqual([['Bass', 'chords']]);
  const closed = page.evaluate(
    () => new Promise((resolve) => {
      const started = performance.now();
      const watch = setInterval(() => {
        if (document.querySelector('#team-code')) {
          clearInterval(watch);
          resolve(performance.now() - started);
        }
      }, 10);
    }),
  );
  expect((await call(consolePage, 'remove_team_device', { id: devices[0].id })).ok).toBe(true);
  await closed;
  await expect(page.locator('#team-join-error')).toContainText('removed');
});

test('the Lyrics view shows Malayalam with Latin under each line, per device, and the views are kept as pictures', async ({ console: consolePage, browser }) => {
  await expect(consolePage.locator('body[data-ready="true"]')).toBeAttached();
  const ML = '#Verse 1\n[D]യേശു നല്ല[G]വൻ അവൻ [A]എന്നെ സ്നേഹി[D]ക്കുന്നു\n[G]അവന്റെ സ്നേഹം [A]എത്ര [D]വലിയത്\n\n#Chorus\n[D]இயேசு [G]நல்லவர்';
  expect((await call(consolePage, 'create_song', { song: { title: 'Nalla Yesu', lang: 'ml', body: ML, key: 'D' } })).ok).toBe(true);
  const on = (await call(consolePage, 'set_team_sharing', { enabled: true })).value;
  const origin = `http://127.0.0.1:${on.port}`;
  await showSong(consolePage, 'Nalla Yesu', 0);

  for (const scheme of ['light', 'dark']) {
    const phone = await browser.newContext({ viewport: PHONE, isMobile: true, hasTouch: true, colorScheme: scheme });
    const page = await phone.newPage();
    await page.goto(`${origin}/team/`);
    await join(page, on.join_code);
    await expect(page.locator('.slide.live')).toContainText('യേശു');
    await page.screenshot({ path: `test-results/e2e/team-chords-ml-${scheme}.png`, fullPage: true });
    await page.locator('#team-view').selectOption('lyrics');
    await page.locator('#team-translit').selectOption('under');
    await expect(page.locator('.lyrics-view .slide .line.sub').first()).toContainText(/[a-z]/);
    await expect(page.locator('.lyrics-view .slide .line.sub')).toHaveCount(2);
    // The device's own choice: another device still sees the script alone.
    await page.screenshot({ path: `test-results/e2e/team-lyrics-ml-under-${scheme}.png`, fullPage: true });
    await phone.close();
  }
  const other = await browser.newContext({ viewport: PHONE });
  const page = await other.newPage();
  await page.goto(`${origin}/team/`);
  await join(page, on.join_code);
  await page.locator('#team-view').selectOption('lyrics');
  await expect(page.locator('.lyrics-view .slide .line').first()).toContainText('യേശു');
  await expect(page.locator('.lyrics-view .slide .line.sub')).toHaveCount(0);
  await other.close();
});
