#!/usr/bin/env node
// The band's server with a crowd of devices: how long from the operator's key press until
// every phone has the new slide, whether the console's own key to light changes with them
// connected, and what each connected device costs the program in memory.
//
//   node bench/team/devices.js [--devices 200] [--steps 200] [--warmup 10] [--idle 5] [--workers 8]
//
// The real program in its browser shell, set up as key-to-light.js does (the console, an
// output window and a browser source in Debian's Chromium, a song of warmup + steps + 1
// stanzas), with sharing on, served on 127.0.0.1 on a free port. Then:
//   1. a round of ArrowRight presses with no device joined: the console's key to light,
//      (a) laid out and (b) framed on the output, as the yardstick for the same run;
//   2. the program's memory (PSS, /proc/<pid>/smaps_rollup, of the program process alone),
//      after `idle` seconds;
//   3. `devices` devices join (POST /team/join) and each opens its event stream
//      (GET /team/events) on Node's http, in `workers` worker threads;
//   4. the memory again after `idle` seconds, the streams open and idle;
//   5. the same round with the devices connected, each press waiting for the output, the
//      browser source and every device to have the slide: (a) and (b) again, and for every
//      device and press, from the console's keydown to the device's receipt of the
//      team:state holding the new slide;
//   6. the memory once more, idle after the round.
// The keydown is read in the console page and the receipt in Node, both as
// performance.timeOrigin + performance.now(); each side's offset from its wall clock
// (Date.now()) is printed, and the figures compare only while they are within a millisecond
// or so.
import fs from 'node:fs';
import http from 'node:http';
import { Worker } from 'node:worker_threads';
import { startProgram } from '../../tests/e2e/program.js';
import { loadLine, numberOption, percentile, prepareProgram, sleep } from '../console/common.js';
import { launchChromium, openKeyToLight } from '../console/key-to-light-session.js';

const DEVICES = numberOption('devices', 200);
const STEPS = numberOption('steps', 200);
const WARMUP = numberOption('warmup', 10);
const IDLE = numberOption('idle', 5);
const WORKERS = Math.max(1, Math.min(numberOption('workers', 8), DEVICES || 1));
const LAST = WARMUP + STEPS + 1;

process.env.CANDLEWICK_TEAM_HOST = '127.0.0.1';
process.env.CANDLEWICK_TEAM_PORT = '0';

const CLOCK = () => {
  const offsets = [];
  for (let i = 0; i < 21; i += 1) offsets.push(performance.timeOrigin + performance.now() - Date.now());
  return offsets.sort((x, y) => x - y)[10];
};

function memoryOf(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? NaN);
  return { pss: kb('Pss'), rss: kb('Rss') };
}

async function idleMemory(pid) {
  await sleep(IDLE * 1000);
  return memoryOf(pid);
}

function post(port, path, body) {
  return new Promise((resolve, reject) => {
    const data = JSON.stringify(body);
    const req = http.request(
      { host: '127.0.0.1', port, path, method: 'POST', agent: false, headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) } },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (c) => (text += c));
        res.on('end', () => resolve({ status: res.statusCode, body: text }));
      },
    );
    req.on('error', reject);
    req.end(data);
  });
}

// The devices' workers: { clocks, ready, reset(), waitAll(n), report(), stop() }.
function startDevices(port, tokens) {
  const shares = Array.from({ length: WORKERS }, (_, w) => tokens.filter((_, i) => i % WORKERS === w));
  const waiting = new Map(); // n → { left, resolve }
  const reports = [];
  let onReport = null;
  let failure = null;
  const clocks = [];
  let opened = 0;
  let onOpen;
  const allOpen = new Promise((resolve, reject) => {
    onOpen = { resolve, reject };
  });
  const workers = shares.map((share) => {
    const w = new Worker(new URL('./device-worker.js', import.meta.url), { workerData: { port, tokens: share } });
    w.on('message', (m) => {
      if (m.type === 'clock') clocks.push(m.offset);
      else if (m.type === 'open' && (opened += 1) === shares.length) onOpen.resolve();
      else if (m.type === 'failed') {
        failure = new Error(m.error);
        onOpen.reject(failure);
        for (const { reject } of waiting.values()) reject(failure);
      } else if (m.type === 'all') {
        const wait = waiting.get(m.n);
        if (wait && (wait.left -= 1) === 0) {
          waiting.delete(m.n);
          wait.resolve();
        }
      } else if (m.type === 'report') {
        reports.push(m);
        if (reports.length === shares.length) onReport(reports);
      }
    });
    w.on('error', (e) => onOpen.reject(e));
    return w;
  });
  return {
    clocks,
    ready: allOpen,
    reset() {
      for (const w of workers) w.postMessage({ type: 'reset' });
    },
    waitAll(n) {
      if (failure) return Promise.reject(failure);
      return new Promise((resolve, reject) => {
        waiting.set(n, { left: workers.length, resolve, reject });
        for (const w of workers) w.postMessage({ type: 'wait', n });
      });
    },
    report() {
      reports.length = 0;
      return new Promise((resolve) => {
        onReport = resolve;
        for (const w of workers) w.postMessage({ type: 'report' });
      });
    },
    async stop() {
      await Promise.all(workers.map((w) => w.terminate()));
    },
  };
}

const program = await prepareProgram();
const app = await startProgram({ exe: program.exe, resource: program.resource, displays: '1920x1080+0+0,1280x1024+1920+0' });
const browser = await launchChromium();
let devices = null;

try {
  const session = await openKeyToLight({ app, browser, slides: LAST });
  const call = (name, args) =>
    session.page.evaluate(
      async ({ name, args }) => {
        const api = await import('/js/core/api.js');
        return api.invoke(name, args);
      },
      { name, args },
    );
  const sharing = await call('set_team_sharing', { enabled: true });
  const port = sharing.port;
  if (!sharing.listening || !port) throw new Error(`sharing did not start: ${JSON.stringify(sharing)}`);

  // 1. The yardstick: the same round with nobody joined.
  await session.round(2, LAST);
  const alone = await session.figures(WARMUP + 2, LAST);

  // 2.–4. Memory before and after the devices joined and opened their streams.
  const before = await idleMemory(app.pid);
  const tokens = [];
  for (let i = 0; i < DEVICES; i += 1) {
    const r = await post(port, '/team/join', { code: sharing.join_code, name: `Device ${i + 1}` });
    if (r.status !== 200) throw new Error(`device ${i + 1} could not join (${r.status}): ${r.body}`);
    tokens.push(JSON.parse(r.body).token);
  }
  const consoleClock = await session.page.evaluate(CLOCK);
  if (DEVICES > 0) {
    devices = startDevices(port, tokens);
    await devices.ready;
  }
  const connected = await idleMemory(app.pid);

  // 5. The round with them connected.
  devices?.reset();
  await session.round(2, LAST, { each: devices ? (n) => devices.waitAll(n) : undefined });
  const crowd = await session.figures(WARMUP + 2, LAST);
  const reached = [];
  let frames = 0;
  let bytes = 0;
  if (devices) {
    for (const r of await devices.report()) {
      frames += r.frames;
      bytes += r.bytes;
      for (const arrivals of r.arrivals) {
        const at = new Map(arrivals);
        for (let n = WARMUP + 2; n <= LAST; n += 1) {
          if (!at.has(n)) throw new Error(`a device never had slide ${n}`);
          reached.push(at.get(n) - crowd.keys.get(n));
        }
      }
    }
  }
  // 6. Idle after the round.
  const after = await idleMemory(app.pid);

  const f = (x) => x.toFixed(2).padStart(7);
  const row = (label, v) => console.log(`${label}  ${f(percentile(v, 50))}  ${f(percentile(v, 99))}  ${f(Math.max(...v))}`);
  const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;
  const per = (m) => (DEVICES > 0 ? `${((m.pss - before.pss) / DEVICES).toFixed(1)} kB PSS, ${((m.rss - before.rss) / DEVICES).toFixed(1)} kB RSS a device` : '');
  console.log(`team devices, browser shell, Chromium ${browser.version()}: ${DEVICES} devices in ${WORKERS} worker threads, ${STEPS} steps after ${WARMUP} warm-up steps; ${loadLine()}`);
  console.log(`clock offsets (timeOrigin + now − Date.now()): console ${consoleClock.toFixed(2)} ms, device workers ${devices ? devices.clocks.map((c) => c.toFixed(2)).join(' ') : '—'} ms`);
  console.log('                                            p50      p99      max (ms)');
  row('(a) keydown → output laid out, no devices', alone.a);
  row('(b) keydown → output frame, no devices   ', alone.b);
  row(`(a) keydown → output laid out, ${String(DEVICES).padStart(3)} devices`, crowd.a);
  row(`(b) keydown → output frame, ${String(DEVICES).padStart(3)} devices   `, crowd.b);
  if (reached.length) row(`keydown → a device has the slide (${reached.length})`.padEnd(41), reached);
  if (devices) console.log(`team:state frames received: ${frames}, ${(bytes / 1024 / 1024).toFixed(1)} MB (${(bytes / frames / 1024).toFixed(1)} kB a frame)`);
  console.log(`program memory: before joining ${mb(before.pss)} PSS / ${mb(before.rss)} RSS; ${DEVICES} streams open, idle ${mb(connected.pss)} / ${mb(connected.rss)} (${per(connected)}); after the round, idle ${mb(after.pss)} / ${mb(after.rss)} (${per(after)})`);
} finally {
  await devices?.stop();
  await browser.close();
  await app.stop();
  program.cleanup();
}
