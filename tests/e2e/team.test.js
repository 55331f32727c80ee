// The band's phones through the real program: Settings turns sharing on, a phone-sized
// page joins with the join code and follows a live song in its own key, a wrong code is
// refused, and Remove cuts the device off; Whole song and the Stage view at a phone's width;
// the connection banner across a restart of the program. The devices' server listens on
// 127.0.0.1 here.
import { test, expect, call } from './fixtures.js';
import { startProgram } from './program.js';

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

// A Malayalam song long enough to scroll on a phone: Whole song lists every slide.
const ML_LONG = [
  '#Verse 1',
  '[D]യേശു നല്ല[G]വൻ അവൻ [A]എന്നെ സ്നേഹി[D]ക്കുന്നു',
  '[G]അവന്റെ സ്നേഹം [A]എത്ര [D]വലിയത്',
  '',
  '#Chorus',
  '[D]ഹല്ലേ[G]ലൂയ്യാ [A]ഹല്ലേ[D]ലൂയ്യാ',
  '[Bm]എന്നും [G]പാടും [A]ഞാൻ',
  '',
  '#Verse 2',
  '[D]കുരിശിൽ [G]മരിച്ചവൻ [A]എനിക്കായ് [D]ഉയിർത്തവൻ',
  '[G]അവനെന്റെ [A]രക്ഷ[D]കൻ',
  '',
  '#Verse 3',
  '[D]இயேசு [G]நல்லவர் [A]என்றும் [D]நல்லவர்',
  '[G]அவர் அன்பு [A]பெரி[D]யது',
  '',
  '#Bridge',
  '[Em]വരുന്നു [G]വേഗം [A]രാജാ[D]വായ്',
].join('\n');

// Nothing past the right edge and no sideways scroll at the phone's width.
const overflow = (page) =>
  page.evaluate(() => ({
    right: Math.max(...[...document.querySelectorAll('main *')].map((e) => e.getBoundingClientRect().right)),
    scroll: document.documentElement.scrollWidth,
    width: window.innerWidth,
  }));
const currentInView = (page) =>
  page.evaluate(() => {
    const r = document.querySelector('.song-slide.current')?.getBoundingClientRect();
    const bar = document.querySelector('.bar').getBoundingClientRect().bottom;
    return !!r && r.top >= bar - 1 && r.top < window.innerHeight;
  });

test('Whole song lists the live song at 360 px and follows the live slide; the Stage view draws the stage screen; both kept as pictures', async ({ console: consolePage, browser }) => {
  await expect(consolePage.locator('body[data-ready="true"]')).toBeAttached();
  expect((await call(consolePage, 'create_song', { song: { title: 'Nalla Yesu Long', lang: 'ml', body: ML_LONG, key: 'D' } })).ok).toBe(true);
  const on = (await call(consolePage, 'set_team_sharing', { enabled: true })).value;
  const origin = `http://127.0.0.1:${on.port}`;
  await showSong(consolePage, 'Nalla Yesu Long', 0);

  for (const scheme of ['light', 'dark']) {
    const phone = await browser.newContext({ viewport: PHONE, isMobile: true, hasTouch: true, colorScheme: scheme });
    const page = await phone.newPage();
    await page.goto(`${origin}/team/`);
    await join(page, on.join_code);
    // The light pass leaves the chorus live for the dark one.
    const liveAt = scheme === 'light' ? 0 : 1;
    await expect(page.locator('.slide.live')).toContainText(['യേശു', 'ഹല്ലേ'][liveAt]);
    const toggle = page.getByRole('button', { name: 'Whole song' });
    await toggle.focus();
    await page.keyboard.press('Enter'); // a button like any other: the keyboard reaches it
    await expect(toggle).toHaveAttribute('aria-pressed', 'true');
    await expect(page.locator('.song-slide')).toHaveCount(5);
    const labels = ['Verse 1', 'Chorus', 'Verse 2', 'Verse 3', 'Bridge'];
    await expect(page.locator('.song-slide .slide-label')).toHaveText(labels.map((l, i) => (i === liveAt ? `${l} · Live` : l)));
    await expect(page.locator('.song-slide[aria-current="true"]')).toHaveAttribute('data-index', String(liveAt));
    await expect(page.locator('.song-slide .syl').first()).toHaveAttribute('lang', 'ml');
    const wide = await overflow(page);
    expect(wide.scroll).toBeLessThanOrEqual(wide.width);
    expect(wide.right).toBeLessThanOrEqual(wide.width);

    if (scheme === 'light') {
      // The operator moves on to the bridge, far below: the page brings it up under the bar.
      await consolePage.locator('.slide-list .row').nth(4).click();
      await expect(page.locator('.song-slide[aria-current="true"]')).toHaveAttribute('data-index', '4');
      await expect.poll(() => currentInView(page)).toBe(true);
      // The player scrolls back to the top to look at the first verse; a redraw that is no
      // new slide (his own transpose) leaves him there.
      await page.evaluate(() => window.scrollTo(0, 0));
      await expect.poll(() => page.evaluate(() => window.scrollY)).toBe(0);
      await page.getByRole('button', { name: 'Transpose up' }).click();
      await expect(page.locator('.song-slide .chord').first()).toHaveText('Eb');
      expect(await page.evaluate(() => window.scrollY)).toBe(0);
      await page.getByRole('button', { name: 'Transpose down' }).click();
      await consolePage.locator('.slide-list .row').nth(1).click();
      await expect(page.locator('.song-slide[aria-current="true"]')).toHaveAttribute('data-index', '1');
    }
    await page.screenshot({ path: `test-results/e2e/team-whole-song-ml-${scheme}.png`, fullPage: true });

    // The Stage view: the built-in stage display's layout, at the phone's width and the
    // screen's aspect, with the live slide and the next one in their own places.
    await page.locator('#team-view').selectOption('stage');
    await expect(page.locator('#team-view')).toHaveValue('stage');
    await expect(page.locator('.team-stage .layer-lyrics')).toContainText('ഹല്ലേ');
    await expect(page.locator('.team-stage .layer-next')).toContainText('കുരിശിൽ');
    await expect(page.locator('.team-stage .layer-clock')).toHaveText(/\d{1,2}:\d{2}/);
    const box = await page.locator('.team-stage').boundingBox();
    expect(box.width).toBeGreaterThan(300);
    expect(box.x + box.width).toBeLessThanOrEqual(PHONE.width);
    expect(box.width / box.height).toBeCloseTo(16 / 9, 1);
    const fits = await page.evaluate(() => {
      const stage = document.querySelector('.team-stage').getBoundingClientRect();
      return [...document.querySelectorAll('.team-stage .layer-text')].every((t) => {
        const r = t.getBoundingClientRect();
        return r.width === 0 || (r.left >= stage.left - 1 && r.right <= stage.right + 1 && r.bottom <= stage.bottom + 1);
      });
    });
    expect(fits, 'every text inside the stage').toBe(true);
    await page.screenshot({ path: `test-results/e2e/team-stage-${scheme}.png` });
    // The choice is the device's own, kept over a reload.
    await page.reload();
    await expect(page.locator('#team-view')).toHaveValue('stage');
    await expect(page.locator('.team-stage .layer-lyrics')).not.toBeEmpty();
    await expect(page.locator('.stage-hint')).toBeVisible();
    // On its side the phone draws the stage as large as the space under the bar allows.
    await page.setViewportSize({ width: PHONE.height, height: PHONE.width });
    await expect(page.locator('.stage-hint')).toBeHidden();
    await expect
      .poll(async () => {
        const b = await page.locator('.team-stage').boundingBox();
        return b.y + b.height <= PHONE.width && b.width > PHONE.width;
      })
      .toBe(true);
    await phone.close();
  }
});

test('the page says when the connection is lost and when it is back, across a restart of the program, without the join code again', async ({ app, console: consolePage, browser }) => {
  await expect(consolePage.locator('body[data-ready="true"]')).toBeAttached();
  const on = (await call(consolePage, 'set_team_sharing', { enabled: true })).value;
  const phone = await browser.newContext({ viewport: PHONE, isMobile: true, hasTouch: true });
  const page = await phone.newPage();
  await page.goto(`http://127.0.0.1:${on.port}/team/`);
  await join(page, on.join_code);
  await expect(page.locator('.empty')).toHaveText('Nothing is live');
  const banner = page.locator('.banner');
  await expect(banner).toBeHidden();

  // The program ends; its data folder (team.json with this device) is kept for the restart.
  expect(await app.stop({ keepData: true })).toBe(0);
  await expect(banner).toHaveText('Connection lost. Trying again…');
  const again = await startProgram({ exe: process.env.CANDLEWICK_EXE, dataDir: app.dataDir, extraArgs: ['--update-host', '127.0.0.1:9'] });
  try {
    await expect(banner).toHaveText('Connection is back.', { timeout: 15000 });
    await expect(page.locator('#team-code')).toHaveCount(0);
    // The same stream carries the live state again: a song shown on the new console.
    const consoleAgain = await browser.newPage();
    await consoleAgain.goto(again.url);
    await expect(consoleAgain.locator('body[data-ready="true"]')).toBeAttached();
    expect((await call(consoleAgain, 'create_song', { song: { title: 'After Restart', lang: 'en', body: SECOND, key: 'D' } })).ok).toBe(true);
    await showSong(consoleAgain, 'After Restart', 0);
    await expect(page.locator('.slide.live')).toContainText('vision');
    await consoleAgain.close();
  } finally {
    await phone.close();
    expect(await again.stop()).toBe(0);
  }
});

test('the Remote view: refused without the PIN, a wrong PIN said so, then the run sheet, Next and Black step the console; a new PIN asks again; kept as pictures', async ({ console: consolePage, browser }) => {
  await expect(consolePage.locator('body[data-ready="true"]')).toBeAttached();
  const song = await call(consolePage, 'create_song', { song: { title: 'Lanterns Hymn', lang: 'en', body: WIDE, key: 'G' } });
  expect(song.ok).toBe(true);
  const event = await call(consolePage, 'create_event', { event: { name: 'Remote morning' } });
  expect(event.ok).toBe(true);
  await call(consolePage, 'add_event_item', { eventId: event.value, item: { kind: 'slide', body: 'Welcome to worship\n\nPlease silence your phones', lang: 'en' } });
  await call(consolePage, 'add_event_item', { eventId: event.value, item: { kind: 'song', song_id: song.value.id ?? song.value } });
  await call(consolePage, 'add_event_item', { eventId: event.value, item: { kind: 'clock', clock_format: '24h' } });
  // The Events tab reloads its list when shown again.
  await consolePage.keyboard.press('Control+2');
  await consolePage.keyboard.press('Control+1');
  await expect(consolePage.locator('#run-sheet-title')).toHaveText('Remote morning');
  expect((await call(consolePage, 'set_remote_pin', { pin: '4321' })).ok).toBe(true);
  const sheetRows = consolePage.locator('.run-sheet .row');
  const slideRows = consolePage.locator('.slide-list .row');
  const { page, code, origin } = await shareAndJoin(consolePage, browser);
  await join(page, code);
  await page.locator('#team-view').selectOption('remote');

  // Without the PIN the program refuses a step, and the page asks for the PIN.
  await expect(page.locator('#team-pin')).toBeVisible();
  const refused = await page.evaluate(async () => {
    const { token } = JSON.parse(localStorage.getItem('candlewick-team'));
    const res = await fetch('/team/control', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ token, action: 'next' }) });
    return { status: res.status, body: await res.json() };
  });
  expect(refused).toEqual({ status: 403, body: { error: 'Remote control needs the PIN on this device.' } });
  await page.locator('#team-pin').fill('1111');
  await page.getByRole('button', { name: 'Unlock' }).click();
  await expect(page.locator('#team-pin-error')).toHaveText('That PIN is not right.');
  await page.locator('#team-pin').fill('4321');
  await page.locator('#team-pin').press('Enter');
  await expect(page.locator('#remote-next')).toBeVisible();
  await expect(page.locator('#remote-sheet .remote-title')).toHaveText(['Welcome to worship', 'Lanterns Hymn', 'Clock']);
  await expect(page.locator('#remote-sheet .remote-kind')).toHaveText(['Text', 'Song', 'Clock']);

  // A tap on an item takes its first slide live in the console, as a click and Enter there do.
  await page.locator('#remote-sheet .remote-row', { hasText: 'Lanterns Hymn' }).click();
  await expect(sheetRows.nth(1)).toHaveClass(/is-live/);
  await expect(slideRows.nth(0)).toHaveClass(/is-live/);
  await expect(page.locator('#remote-sheet .remote-row[aria-current="true"]')).toContainText('Lanterns Hymn');
  await expect(page.locator('#remote-slides .remote-label')).toHaveText(['Verse 1', 'Chorus']);
  await expect(page.locator('#remote-slides .remote-row').nth(0)).toHaveAttribute('aria-current', 'true');
  await expect(page.locator('#remote-slides .remote-line').nth(0)).toContainText('Amazing grace');

  // Next steps the console's slide; a tap on a slide takes that one live.
  await page.locator('#remote-next').click();
  await expect(slideRows.nth(1)).toHaveClass(/is-live/);
  await expect(page.locator('#remote-now')).toHaveText('Live: Lanterns Hymn · Chorus');
  await page.locator('#remote-slides .remote-row').nth(0).click();
  await expect(slideRows.nth(0)).toHaveClass(/is-live/);
  await expect(page.locator('#remote-slides .remote-row').nth(0)).toHaveAttribute('aria-current', 'true');
  // From the keyboard too: a presenter clicker's Page Down.
  await page.locator('#remote-next').focus();
  await page.keyboard.press('PageDown');
  await expect(slideRows.nth(1)).toHaveClass(/is-live/);

  // Black turns the console's Black on and off, and the phone shows which.
  await page.locator('#remote-black').click();
  await expect(consolePage.locator('#btn-black')).toHaveAttribute('aria-pressed', 'true');
  await expect(page.locator('#remote-black')).toHaveAttribute('aria-pressed', 'true');
  const wide = await page.evaluate(() => ({
    right: Math.max(...[...document.querySelectorAll('main *')].map((e) => e.getBoundingClientRect().right)),
    scroll: document.documentElement.scrollWidth,
    width: window.innerWidth,
    small: [...document.querySelectorAll('main button')].filter((b) => b.getBoundingClientRect().height < 44).length,
  }));
  expect(wide.scroll).toBeLessThanOrEqual(wide.width);
  expect(wide.right).toBeLessThanOrEqual(wide.width);
  expect(wide.small, 'every button is a touch-sized target').toBe(0);
  await page.screenshot({ path: 'test-results/e2e/team-remote-light.png' });
  await page.locator('#remote-black').click();
  await expect(consolePage.locator('#btn-black')).toHaveAttribute('aria-pressed', 'false');
  await expect(page.locator('#remote-black')).toHaveAttribute('aria-pressed', 'false');

  // A new PIN in the program: the phone must enter it again.
  expect((await call(consolePage, 'set_remote_pin', { pin: '9999' })).ok).toBe(true);
  await expect(page.locator('#team-pin-error')).toHaveText('The remote control PIN was changed in the program. Enter the new PIN.');
  await expect(page.locator('#remote-next')).toHaveCount(0);
  await page.screenshot({ path: 'test-results/e2e/team-remote-pin-light.png' });

  // The same view in the dark, on a second phone.
  const dark = await browser.newContext({ viewport: PHONE, isMobile: true, hasTouch: true, colorScheme: 'dark' });
  const other = await dark.newPage();
  await other.goto(`${origin}/team/`);
  await join(other, code);
  await other.locator('#team-view').selectOption('remote');
  await other.locator('#team-pin').fill('9999');
  await other.getByRole('button', { name: 'Unlock' }).click();
  await expect(other.locator('#remote-slides .remote-row').nth(1)).toHaveAttribute('aria-current', 'true');
  await other.screenshot({ path: 'test-results/e2e/team-remote-dark.png' });
  await dark.close();
});
