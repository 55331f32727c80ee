#!/usr/bin/env node
// Key to light: how long from the operator's key press in the console until the output
// window shows the new slide.
//
//   node bench/console/key-to-light.js [--steps 200] [--warmup 10]
//
// The real program in its browser shell with two displays, the console and one output
// window in Debian's Chromium. A song of (warmup + steps + 1) stanzas goes live on its first
// slide, then ArrowRight is pressed once per slide, each press waiting for the output to
// show that slide. For every press it measures from the console's keydown
//   (a) to the moment the output's stage holds the new slide, laid out and fitted, and
//   (b) to the output page's first animation frame after that.
// Both pages read performance.timeOrigin + performance.now(), so their clocks compare.
// Beside the output window, a screen that is only a browser source is open in a browser
// context of its own (as OBS shows it), and the same two moments are taken there: (c) its
// stage holds the slide, (d) its next frame.
import { chromium } from 'playwright';
import { startProgram } from '../../tests/e2e/program.js';
import { STEP_MARK, STEP_SONG_TITLE, loadLine, numberOption, percentile, prepareProgram, stepSongBody } from './common.js';

const STEPS = numberOption('steps', 200);
const WARMUP = numberOption('warmup', 10);
const TITLE = STEP_SONG_TITLE;
const MARK = STEP_MARK;

const program = await prepareProgram();
const app = await startProgram({ exe: program.exe, resource: program.resource, displays: '1920x1080+0+0,1280x1024+1920+0' });
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(app.url);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  await page.evaluate(
    async ({ title, body }) => {
      const api = await import('/js/core/api.js');
      await api.invoke('create_song', { song: { title, lang: 'en', body } });
    },
    { title: TITLE, body: stepSongBody(WARMUP + STEPS + 1) },
  );

  await page.keyboard.press('Control+2');
  const search = page.getByRole('searchbox', { name: 'Search songs' });
  await search.click();
  await search.fill('lamplight');
  await page.locator('.song-list .row', { hasText: TITLE }).click();
  await page.locator('#song-title', { hasText: TITLE }).waitFor();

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
  }, MARK.source);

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
  }, MARK.source);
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
  await page.locator('.slide-list .row').first().click();
  await shown(1);

  for (let n = 2; n <= WARMUP + STEPS + 1; n += 1) {
    await page.keyboard.press('ArrowRight');
    await shown(n);
  }

  const keys = await page.evaluate(() => window.__keys);
  const arrivals = await output.evaluate(() => window.__arrivals);
  const sourceArrivals = await source.evaluate(() => window.__arrivals);
  const a = [];
  const b = [];
  const c = [];
  const d = [];
  let notOnStage = 0;
  for (let n = WARMUP + 2; n <= WARMUP + STEPS + 1; n += 1) {
    const key = keys[n - 2];
    const arrival = arrivals.find((r) => r.n === n);
    if (key == null || !arrival) throw new Error(`slide ${n}: no key press or no arrival recorded`);
    if (!arrival.onStage) notOnStage += 1;
    a.push(arrival.a - key);
    b.push(arrival.b - key);
    const there = sourceArrivals.find((r) => r.n === n);
    if (!there) throw new Error(`slide ${n}: the browser source never drew it`);
    c.push(there.a - key);
    d.push(there.b - key);
  }
  if (notOnStage) throw new Error(`${notOnStage} slides were not on the output's stage when it had drawn them`);

  const f = (x) => x.toFixed(2).padStart(7);
  console.log(`key to light, browser shell, Chromium ${browser.version()}: ${STEPS} steps after ${WARMUP} warm-up steps; ${loadLine()}`);
  console.log('                                   p50      p99      max (ms)');
  console.log(`(a) keydown → output laid out  ${f(percentile(a, 50))}  ${f(percentile(a, 99))}  ${f(Math.max(...a))}`);
  console.log(`(b) keydown → output frame     ${f(percentile(b, 50))}  ${f(percentile(b, 99))}  ${f(Math.max(...b))}`);
  console.log(`(c) keydown → source laid out  ${f(percentile(c, 50))}  ${f(percentile(c, 99))}  ${f(Math.max(...c))}`);
  console.log(`(d) keydown → source frame     ${f(percentile(d, 50))}  ${f(percentile(d, 99))}  ${f(Math.max(...d))}`);
  console.log(`states received by the output for ${WARMUP + STEPS + 1} slides: ${arrivals.length}`);
} finally {
  await browser.close();
  await app.stop();
  program.cleanup();
}
