#!/usr/bin/env node
// Cold start: from process start to the console showing the seed library's song list
// (first search answered and painted), desktop shell under Xvfb.
//
//   node bench/console/cold-start.js [--runs 10]
//
// One data folder for all runs, made by a first start that is not counted (a first start
// also copies the seed library, which an operator pays once). Each counted run starts the
// program afresh; a page script switches to the Songs tab as soon as the console is ready
// (it opens on Events) and reports the wall-clock time of the first animation frame after
// the song list has rows. Process start is the wall-clock time just before the spawn.
import fs from 'node:fs';
import path from 'node:path';
import { loadLine, percentile, prepareProgram, tempDir } from './common.js';
import { startDesktop, startXvfb } from './desktop.js';

const args = process.argv.slice(2);
const i = args.indexOf('--runs');
const RUNS = i >= 0 ? Number(args[i + 1]) : 10;

// Runs in the console page (injected at document end, before or after the page's module).
const PAGE_SCRIPT = `(() => {
  const now = () => performance.timeOrigin + performance.now();
  const check = () => {
    const ready = document.body && document.body.dataset.ready === 'true';
    const tab = document.getElementById('tab-songs');
    if (ready && tab && tab.getAttribute('aria-selected') !== 'true') tab.click();
    const view = document.getElementById('view-songs');
    const rows = document.querySelectorAll('#view-songs .song-list .row').length;
    if (ready && view && !view.hidden && rows > 0) {
      requestAnimationFrame(() => console.info('[bench] painted ' + now() + ' ' + rows + ' rows, page began ' + performance.timeOrigin));
      return;
    }
    requestAnimationFrame(check);
  };
  check();
})();
`;

const program = await prepareProgram();
const xvfb = await startXvfb();
const work = tempDir('candlewick-bench-start-');
const script = path.join(work, 'page.js');
fs.writeFileSync(script, PAGE_SCRIPT);
const dataDir = path.join(work, 'data');
const home = path.join(work, 'home');

async function once() {
  const app = startDesktop({ exe: program.exe, resource: program.resource, dataDir, home, display: xvfb.display, script });
  try {
    const m = await app.waitFor(/\[bench\] painted ([\d.]+) (\d+) rows, page began ([\d.]+)/, 60);
    return { total: Number(m[1]) - app.startedAt, page: Number(m[1]) - Number(m[3]), rows: Number(m[2]) };
  } finally {
    const code = await app.stop();
    if (code !== 0) throw new Error(`the program ended with ${code}`);
  }
}

try {
  await once(); // the first start of a data folder: not counted
  const runs = [];
  for (let r = 0; r < RUNS; r += 1) runs.push(await once());
  const totals = runs.map((x) => x.total);
  const pages = runs.map((x) => x.page);
  const f = (x) => `${x.toFixed(0).padStart(5)} ms`;
  console.log(`cold start, desktop shell under Xvfb, ${RUNS} runs, ${runs[0].rows} song rows painted; ${loadLine()}`);
  console.log(`process start → song list painted: median ${f(percentile(totals, 50))}, min ${f(Math.min(...totals))}, max ${f(Math.max(...totals))}`);
  console.log(`  of which page navigation start → painted: median ${f(percentile(pages, 50))}`);
  console.log(`runs: ${totals.map((x) => x.toFixed(0)).join(', ')} ms`);
} finally {
  await xvfb.stop();
  fs.rmSync(work, { recursive: true, force: true });
  program.cleanup();
}

