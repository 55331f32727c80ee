#!/usr/bin/env node
// Memory: desktop shell under Xvfb with the console, one output window and the stream
// window open and a song slide live, after some idle time: the sum of the proportional set
// size (PSS, /proc/<pid>/smaps_rollup) of the program and every process below it (the web
// engine's web, network and helper processes).
//
//   node bench/console/memory.js [--idle 30]
//
// A page script drives the console as an operator would: in the Screens tab it turns the
// screen and the stream window on, presses Start presenting, then in the Songs tab opens
// the first song and clicks its first slide (auto-live puts it on the screens).
import fs from 'node:fs';
import path from 'node:path';
import { loadLine, prepareProgram, sleep, tempDir } from './common.js';
import { endDesktopRun, pageHelpers, processTree, pssOf, startDesktop, startXvfb } from './desktop.js';

const args = process.argv.slice(2);
const i = args.indexOf('--idle');
const IDLE_S = i >= 0 ? Number(args[i + 1]) : 30;

const PAGE_SCRIPT = `(async () => {
  ${pageHelpers()}
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const choose = async (card, label, option) => {
    const button = await until(() => document.querySelector('.screen-card[data-key="' + card + '"] .select-btn[aria-label="' + label + '"]'), card + ' ' + label);
    button.click();
    await frame();
    const row = await until(() => [...document.querySelectorAll('.select-popup .row')].find((r) => r.textContent.trim() === option), option);
    row.click();
    await frame();
  };
  try {
    await until(() => document.body.dataset.ready === 'true', 'ready console');
    document.getElementById('tab-screens').click();
    const screenCard = await until(() => document.querySelector('.screen-card:not([data-key="stream"])'), 'screen card');
    await choose(screenCard.dataset.key, 'Use this screen', 'Yes');
    await choose('stream', 'Use this window', 'Yes');
    document.getElementById('btn-output').click();
    await until(() => document.getElementById('btn-output').getAttribute('aria-pressed') === 'true', 'presenting');
    document.getElementById('tab-songs').click();
    const song = await until(() => document.querySelector('#view-songs .song-list .row'), 'song row');
    song.click();
    const slide = await until(() => document.querySelector('#view-songs .slide-list .row'), 'slide row');
    slide.click();
    await until(() => document.querySelector('#view-songs .slide-list .row.is-live'), 'live slide');
    log('live');
  } catch (error) {
    log('FAILED ' + error);
  }
})();
`;

const program = await prepareProgram();
const xvfb = await startXvfb();
const work = tempDir('candlewick-bench-memory-');
const script = path.join(work, 'page.js');
fs.writeFileSync(script, PAGE_SCRIPT);
const app = startDesktop({ exe: program.exe, resource: program.resource, dataDir: path.join(work, 'data'), home: path.join(work, 'home'), display: xvfb.display, script });

try {
  const m = await app.waitFor(/\[bench\] (live|FAILED.*)$/, 90);
  if (m[1] !== 'live') throw new Error(m[1]);
  // Both output windows show the live slide before the idle time starts.
  await app.waitFor(/\[candlewick out-stream\] event output:state/, 30);
  await app.waitFor(/\[candlewick out-\d+\] event output:state .*"columns":\[\{/, 30);
  await sleep(IDLE_S * 1000);
  const processes = processTree(app.child.pid).map((pid) => {
    try {
      return pssOf(pid);
    } catch {
      return null;
    }
  }).filter(Boolean);
  const total = processes.reduce((sum, p) => sum + p.pssKb, 0);
  console.log(`memory, desktop shell under Xvfb: console + output + stream window, a song slide live, ${IDLE_S} s idle; ${loadLine()}`);
  for (const p of [...processes].sort((a, b) => b.pssKb - a.pssKb)) {
    console.log(`  ${p.name.padEnd(22)} pid ${String(p.pid).padEnd(8)} ${(p.pssKb / 1024).toFixed(1).padStart(7)} MB`);
  }
  console.log(`sum of PSS: ${(total / 1024).toFixed(1)} MB over ${processes.length} processes`);
} finally {
  await endDesktopRun({ app, xvfb, work, program });
}
