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
import { startProgram } from '../../tests/e2e/program.js';
import { loadLine, numberOption, percentile, prepareProgram } from './common.js';
import { launchChromium, openKeyToLight } from './key-to-light-session.js';

const STEPS = numberOption('steps', 200);
const WARMUP = numberOption('warmup', 10);

const program = await prepareProgram();
const app = await startProgram({ exe: program.exe, resource: program.resource, displays: '1920x1080+0+0,1280x1024+1920+0' });
const browser = await launchChromium();

try {
  const session = await openKeyToLight({ app, browser, slides: WARMUP + STEPS + 1 });
  await session.round(2, WARMUP + STEPS + 1);
  const { a, b, c, d, received } = await session.figures(WARMUP + 2, WARMUP + STEPS + 1);

  const f = (x) => x.toFixed(2).padStart(7);
  console.log(`key to light, browser shell, Chromium ${browser.version()}: ${STEPS} steps after ${WARMUP} warm-up steps; ${loadLine()}`);
  console.log('                                   p50      p99      max (ms)');
  console.log(`(a) keydown → output laid out  ${f(percentile(a, 50))}  ${f(percentile(a, 99))}  ${f(Math.max(...a))}`);
  console.log(`(b) keydown → output frame     ${f(percentile(b, 50))}  ${f(percentile(b, 99))}  ${f(Math.max(...b))}`);
  console.log(`(c) keydown → source laid out  ${f(percentile(c, 50))}  ${f(percentile(c, 99))}  ${f(Math.max(...c))}`);
  console.log(`(d) keydown → source frame     ${f(percentile(d, 50))}  ${f(percentile(d, 99))}  ${f(Math.max(...d))}`);
  console.log(`states received by the output for ${WARMUP + STEPS + 1} slides: ${received}`);
} finally {
  await browser.close();
  await app.stop();
  program.cleanup();
}
