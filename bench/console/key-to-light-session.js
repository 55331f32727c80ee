// The browser shell's key-to-light set-up, shared by the console's benchmark
// (key-to-light.js) and the team devices' one (bench/team/devices.js).
//
// In Debian's Chromium: the console, with a song of `slides` stanzas open in the Songs tab;
// the output window it opens; and a screen that is only a browser source, in a browser
// context of its own (as OBS shows it). Each page records when it has the new slide:
//   output: (a) its stage holds the slide, laid out and fitted; (b) its next animation frame;
//   source: (c) its stage holds the slide; (d) its next frame;
// and the console records every ArrowRight keydown. All pages read
// performance.timeOrigin + performance.now(), so their clocks compare.
import { chromium } from 'playwright';
import { STEP_MARK, STEP_SONG_TITLE, stepSongBody } from './common.js';

export async function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

/**
 * Opens the console of `app` (startProgram's) in `browser` and sets everything up. Returns
 *   { page, output, source,
 *     round(from, to, { each }) → presses ArrowRight for slides from..to (1-based), each press
 *       waiting for the output and the source to have drawn its slide (and for `each(n)`, if
 *       given, to settle); first puts slide from − 1 live,
 *     figures(from, to) → { a, b, c, d, received } in ms from each keydown (slides from..to) }
 * The records are cleared at the start of each round, so a round can be run again.
 */
export async function openKeyToLight({ app, browser, slides }) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(app.url);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  await page.evaluate(
    async ({ title, body }) => {
      const api = await import('/js/core/api.js');
      await api.invoke('create_song', { song: { title, lang: 'en', body } });
    },
    { title: STEP_SONG_TITLE, body: stepSongBody(slides) },
  );

  await page.keyboard.press('Control+2');
  const search = page.getByRole('searchbox', { name: 'Search songs' });
  await search.click();
  await search.fill('lamplight');
  await page.locator('.song-list .row', { hasText: STEP_SONG_TITLE }).click();
  await page.locator('#song-title', { hasText: STEP_SONG_TITLE }).waitFor();

  // The browser source: a screen of its own, on a free port, its page in another context.
  const sourceUrl = await page.evaluate(async () => {
    const api = await import('/js/core/api.js');
    await api.invoke('set_browser_source_port', { port: 0 });
    const { label } = await api.invoke('add_browser_source', { width: 1280, height: 720 });
    return (await api.invoke('browser_source_url', { label })).url;
  });
  const obs = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const source = await obs.newPage();
  await source.goto(sourceUrl);
  await source.waitForSelector('html[data-connected="true"]', { state: 'attached' });
  // The page counts the states it has drawn in data-drawn, set right after each render; the
  // observer runs after that, in the same task.
  await source.evaluate((markSource) => {
    const mark = new RegExp(markSource);
    const stage = document.getElementById('stage');
    window.__arrivals = [];
    new MutationObserver(() => {
      const n = Number(mark.exec(stage.textContent)?.[1] ?? NaN);
      void stage.offsetHeight;
      const record = { n, a: performance.timeOrigin + performance.now(), b: null };
      window.__arrivals.push(record);
      requestAnimationFrame(() => {
        record.b = performance.timeOrigin + performance.now();
      });
    }).observe(document.documentElement, { attributes: true, attributeFilter: ['data-drawn'] });
  }, STEP_MARK.source);

  const [output] = await Promise.all([page.waitForEvent('popup'), page.locator('#btn-output').click()]);
  await output.waitForLoadState('load');
  // Listeners run in the order they were added, so this one runs after the output page's
  // own, once the stage has drawn the state.
  await output.evaluate(async (markSource) => {
    const mark = new RegExp(markSource);
    const api = await import('/js/core/api.js');
    const stage = document.getElementById('stage');
    window.__arrivals = [];
    api.listen('output:state', (state) => {
      const text = (state?.columns?.[0]?.lines ?? []).map((l) => l.text).join('\n');
      const n = Number(mark.exec(text)?.[1] ?? NaN);
      void stage.offsetHeight; // layout complete
      const record = { n, onStage: stage.textContent.includes(`Light step ${n} `), a: performance.timeOrigin + performance.now(), b: null };
      window.__arrivals.push(record);
      requestAnimationFrame(() => {
        record.b = performance.timeOrigin + performance.now();
      });
    });
  }, STEP_MARK.source);
  await page.evaluate(() => {
    window.__keys = [];
    window.addEventListener(
      'keydown',
      (e) => {
        if (e.key === 'ArrowRight') window.__keys.push(performance.timeOrigin + performance.now());
      },
      true,
    );
  });

  const drawn = (p, n) =>
    p.waitForFunction((want) => window.__arrivals.some((r) => r.n === want && r.b !== null), n, { polling: 20, timeout: 30000 });
  const shown = (n) => Promise.all([drawn(output, n), drawn(source, n)]);
  const clear = (p) => p.evaluate(() => {
    window.__arrivals = [];
    window.__keys = [];
  });

  let first = 2; // the first slide of the round: keys[0] is its press
  return {
    page,
    output,
    source,
    async round(from, to, { each } = {}) {
      first = from;
      await Promise.all([clear(output), clear(source)]);
      await page.locator('.slide-list .row').nth(from - 2).click();
      await shown(from - 1);
      await each?.(from - 1);
      await clear(page);
      for (let n = from; n <= to; n += 1) {
        await page.keyboard.press('ArrowRight');
        await Promise.all([shown(n), each?.(n)]);
      }
    },
    async figures(from, to) {
      const keys = await page.evaluate(() => window.__keys);
      const arrivals = await output.evaluate(() => window.__arrivals);
      const sourceArrivals = await source.evaluate(() => window.__arrivals);
      const out = { a: [], b: [], c: [], d: [], received: arrivals.length, keys: new Map() };
      let notOnStage = 0;
      for (let n = from; n <= to; n += 1) {
        const key = keys[n - first];
        const arrival = arrivals.find((r) => r.n === n);
        if (key == null || !arrival) throw new Error(`slide ${n}: no key press or no arrival recorded`);
        if (!arrival.onStage) notOnStage += 1;
        out.keys.set(n, key);
        out.a.push(arrival.a - key);
        out.b.push(arrival.b - key);
        const there = sourceArrivals.find((r) => r.n === n);
        if (!there) throw new Error(`slide ${n}: the browser source never drew it`);
        out.c.push(there.a - key);
        out.d.push(there.b - key);
      }
      if (notOnStage) throw new Error(`${notOnStage} slides were not on the output's stage when it had drawn them`);
      return out;
    },
  };
}
