#!/usr/bin/env node
// Key to light in the desktop shell under Xvfb: the same measure as key-to-light.js, with the
// console and the output window in WebKitGTK's own web processes and the events between
// them going through the program.
//
//   node bench/console/key-to-light-desktop.js [--steps 200] [--warmup 10]
//
// A page script in the console makes a song of (warmup + steps + 1) stanzas, starts
// presenting, puts the first slide live and then sends ArrowRight once per slide (a
// keydown event dispatched in the page, which the console's shortcuts handle like a typed
// key), each after the output has reported the slide before. A page script in the output
// window notes when its stage holds each slide, laid out (a), its next animation frame
// (b), and the first task after that frame (c): the engine paints a frame in the task that
// runs its animation frame callbacks, so (c) is when the slide's first frame has been
// painted and handed to the program (without a GPU that painting is most of the time).
// The two pages run in different processes: each also reports how far its
// performance.timeOrigin + performance.now() stands from its wall clock (Date.now()), which
// both processes read from the same system clock; the figures hold only when both offsets
// are within a millisecond or so, and they are printed with the result.
import fs from 'node:fs';
import path from 'node:path';
import { STEP_MARK, STEP_SONG_TITLE, loadLine, numberOption, percentile, prepareProgram, stepSongBody, tempDir } from './common.js';
import { endDesktopRun, pageHelpers, startDesktop, startXvfb } from './desktop.js';

const STEPS = numberOption('steps', 200);
const WARMUP = numberOption('warmup', 10);
const SLIDES = WARMUP + STEPS + 1;
// Time between one slide's first frame on the output and the next press: an operator reads a
// slide before stepping on, and in that time the output finishes painting it.
const PAUSE = numberOption('pause', 0);

// The clock offset of a page, as the median of a few reads (Date.now() has whole
// milliseconds).
const CLOCK = `const clockOffset = () => {
    const offsets = [];
    for (let i = 0; i < 21; i += 1) offsets.push(performance.timeOrigin + performance.now() - Date.now());
    return offsets.sort((x, y) => x - y)[10];
  };`;

const CONSOLE_SCRIPT = `(async () => {
  ${pageHelpers(20)}
  const now = () => performance.timeOrigin + performance.now();
  ${CLOCK}
  try {
    const api = await import(new URL('/js/core/api.js', location.href).href);
    await until(() => document.body.dataset.ready === 'true', 'ready console');
    await api.invoke('create_song', { song: { title: ${JSON.stringify(STEP_SONG_TITLE)}, lang: 'en', body: ${JSON.stringify(stepSongBody(SLIDES))} } });
    let shown = 0;
    api.listen('bench:shown', (n) => { shown = Math.max(shown, n); });
    const outputReady = new Promise((resolve) => api.listen('output:ready', resolve));
    document.getElementById('tab-songs').click();
    const search = await until(() => document.getElementById('search'), 'search box');
    search.value = 'lamplight';
    search.dispatchEvent(new Event('input', { bubbles: true }));
    const song = await until(() => [...document.querySelectorAll('#view-songs .song-list .row')].find((r) => r.textContent.includes(${JSON.stringify(STEP_SONG_TITLE)})), 'song row');
    song.click();
    await until(() => document.querySelectorAll('#view-songs .slide-list .row').length === ${SLIDES}, 'slides');
    document.getElementById('btn-output').click();
    await outputReady;
    document.querySelector('#view-songs .slide-list .row').click();
    await until(() => shown >= 1, 'first slide on the output');
    log('clock console ' + clockOffset().toFixed(3));
    addEventListener('keydown', (e) => {
      if (e.key === 'ArrowRight') log('key ' + (shown + 1) + ' ' + now().toFixed(3));
    }, true);
    for (let n = 2; n <= ${SLIDES}; n += 1) {
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', code: 'ArrowRight', bubbles: true, cancelable: true }));
      await until(() => shown >= n, 'slide ' + n + ' on the output');
      if (${PAUSE} > 0) await new Promise((resolve) => setTimeout(resolve, ${PAUSE}));
    }
    log('done');
  } catch (error) {
    log('FAILED ' + error);
  }
})();
`;

// Listeners run in the order they were added, so this one runs after the output page's own,
// once the stage has drawn the state.
const OUTPUT_SCRIPT = `(async () => {
  const log = (text) => console.info('[bench] ' + text);
  const now = () => performance.timeOrigin + performance.now();
  ${CLOCK}
  const api = await import(new URL('/js/core/api.js', location.href).href);
  const stage = document.getElementById('stage');
  log('clock output ' + clockOffset().toFixed(3));
  api.listen('output:state', (state) => {
    const text = (state?.columns?.[0]?.lines ?? []).map((l) => l.text).join('\\n');
    const n = Number(${STEP_MARK}.exec(text)?.[1] ?? NaN);
    if (!Number.isFinite(n)) return;
    void stage.offsetHeight; // layout complete
    const a = now();
    const onStage = stage.textContent.includes('Light step ' + n + ' ');
    requestAnimationFrame(() => {
      const b = now();
      setTimeout(() => {
        log('shown ' + n + ' ' + a.toFixed(3) + ' ' + b.toFixed(3) + ' ' + now().toFixed(3) + ' ' + onStage);
      }, 0);
      api.emit('bench:shown', n).catch(() => {});
    });
  });
})();
`;

const program = await prepareProgram();
const xvfb = await startXvfb();
const work = tempDir('candlewick-bench-keys-');
const script = path.join(work, 'console.js');
const outputScript = path.join(work, 'output.js');
fs.writeFileSync(script, CONSOLE_SCRIPT);
fs.writeFileSync(outputScript, OUTPUT_SCRIPT);
process.env.CANDLEWICK_TEST_OUTPUT_SCRIPT = outputScript;
const app = startDesktop({ exe: program.exe, resource: program.resource, dataDir: path.join(work, 'data'), home: path.join(work, 'home'), display: xvfb.display, script });

try {
  const m = await app.waitFor(/\[bench\] (done|FAILED.*)$/, 60 + SLIDES * (1 + PAUSE / 1000));
  if (m[1] !== 'done') throw new Error(m[1]);
  // The output notes the last slide's painting after the console has heard of its frame.
  await app.waitFor(new RegExp(`\\[bench\\] shown ${SLIDES} `), 10);
  const keys = new Map();
  const shown = new Map();
  const clocks = {};
  for (const line of app.lines) {
    let r = /\[bench\] key (\d+) ([\d.]+)/.exec(line);
    if (r) keys.set(Number(r[1]), Number(r[2]));
    r = /\[bench\] shown (\d+) ([\d.]+) ([\d.]+) ([\d.]+) (true|false)/.exec(line);
    if (r && !shown.has(Number(r[1]))) shown.set(Number(r[1]), { a: Number(r[2]), b: Number(r[3]), c: Number(r[4]), onStage: r[5] === 'true' });
    r = /\[bench\] clock (console|output) (-?[\d.]+)/.exec(line);
    if (r) clocks[r[1]] = Number(r[2]);
  }
  const a = [];
  const b = [];
  const c = [];
  for (let n = WARMUP + 2; n <= SLIDES; n += 1) {
    const key = keys.get(n);
    const s = shown.get(n);
    if (key == null || !s) throw new Error(`slide ${n}: no key press or no arrival recorded`);
    if (!s.onStage) throw new Error(`slide ${n} was not on the output's stage when it had drawn it`);
    a.push(s.a - key);
    b.push(s.b - key);
    c.push(s.c - key);
  }
  const f = (x) => x.toFixed(2).padStart(7);
  console.log(`key to light, desktop shell under Xvfb: ${STEPS} steps after ${WARMUP} warm-up steps; ${loadLine()}`);
  console.log(`clock offsets (timeOrigin + now − Date.now()): console ${clocks.console?.toFixed(2)} ms, output ${clocks.output?.toFixed(2)} ms`);
  console.log('                                   p50      p99      max (ms)');
  console.log(`(a) keydown → output laid out  ${f(percentile(a, 50))}  ${f(percentile(a, 99))}  ${f(Math.max(...a))}`);
  console.log(`(b) keydown → output frame     ${f(percentile(b, 50))}  ${f(percentile(b, 99))}  ${f(Math.max(...b))}`);
  console.log(`(c) keydown → frame painted    ${f(percentile(c, 50))}  ${f(percentile(c, 99))}  ${f(Math.max(...c))}`);
} finally {
  await endDesktopRun({ app, xvfb, work, program });
}
