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

  const shown = (n) =>
    output.waitForFunction((want) => window.__arrivals.some((r) => r.n === want && r.b !== null), n, { polling: 20, timeout: 30000 });
  await page.locator('.slide-list .row').first().click();
  await shown(1);

  for (let n = 2; n <= WARMUP + STEPS + 1; n += 1) {
    await page.keyboard.press('ArrowRight');
    await shown(n);
  }

  const keys = await page.evaluate(() => window.__keys);
  const arrivals = await output.evaluate(() => window.__arrivals);
  const a = [];
  const b = [];
  let notOnStage = 0;
  for (let n = WARMUP + 2; n <= WARMUP + STEPS + 1; n += 1) {
    const key = keys[n - 2];
    const arrival = arrivals.find((r) => r.n === n);
    if (key == null || !arrival) throw new Error(`slide ${n}: no key press or no arrival recorded`);
    if (!arrival.onStage) notOnStage += 1;
    a.push(arrival.a - key);
    b.push(arrival.b - key);
  }
  if (notOnStage) throw new Error(`${notOnStage} slides were not on the output's stage when it had drawn them`);

  const f = (x) => x.toFixed(2).padStart(7);
  console.log(`key to light, browser shell, Chromium ${browser.version()}: ${STEPS} steps after ${WARMUP} warm-up steps; ${loadLine()}`);
  console.log('                                   p50      p99      max (ms)');
  console.log(`(a) keydown → output laid out  ${f(percentile(a, 50))}  ${f(percentile(a, 99))}  ${f(Math.max(...a))}`);
  console.log(`(b) keydown → output frame     ${f(percentile(b, 50))}  ${f(percentile(b, 99))}  ${f(Math.max(...b))}`);
  console.log(`states received by the output for ${WARMUP + STEPS + 1} slides: ${arrivals.length}`);
} finally {
  await browser.close();
  await app.stop();
  program.cleanup();
}
