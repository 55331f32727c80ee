#!/usr/bin/env node
// Soak: the desktop shell for a long service. The console, a projector, a stage screen and
// the stream window, a looping video as the default background, the service timer counting
// down on the stage, and a new slide every 5 s. Each minute it samples every process's
// memory (PSS), its processor time and each page's DOM node and listener counts, prints a
// table and a verdict: from the end of the warm-up (5 minutes) to the end, memory grows less
// than 5 % and the node and listener counts not at all.
//
//   node bench/soak/soak.js [--minutes 30 | --long (240) | --short (3)]
//
// Three displays come from an X server with the dummy video driver (Xvfb has only one):
// the console on the first, the projector and the stage on the other two.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { loadLine, numberOption, prepareProgram, sleep, tempDir } from '../console/common.js';
import { endDesktopRun, processTree, startDesktop } from '../console/desktop.js';

const args = process.argv.slice(2);
const MINUTES = args.includes('--long') ? 240 : args.includes('--short') ? 3 : numberOption('minutes', 30);
// The first minutes fill caches, JIT code and the video pipeline: growth is measured after them.
const WARM = MINUTES >= 10 ? 5 : 1;
const STEP_MS = 5000;
const STEPS = 12; // one round of slides a minute, so every sample finds the same slide live
const SAMPLE_AT_MS = 2500; // into the minute: half-way through the round's first slide

// ---- the pages' side ----------------------------------------------------------------------
// Runs first in each page script: keeps every listener added from here on (per target, type,
// function and capture, as addEventListener de-duplicates them) until it is removed, and
// counts the document's nodes. `soakSample()` gives totals and what they are made of.
const COUNTERS = String.raw`
  // What the screens' watch over background videos did (stage/background.js): each video
  // element that starts loading (the first of each screen, then every fresh one put behind a
  // stopped one) and each pause of a video (the watch pauses and plays a stopped one again;
  // an old one is paused when the fresh one takes over). The soak never holds a screen
  // black, so no other pause comes. Added before the wrap below, so they are not counted.
  const videoEvents = { loads: 0, pauses: 0 };
  document.addEventListener('loadstart', (e) => { if (e.target instanceof HTMLVideoElement) videoEvents.loads += 1; }, true);
  document.addEventListener('pause', (e) => { if (e.target instanceof HTMLVideoElement) videoEvents.pauses += 1; }, true);
  const live = new Map();
  const ids = new WeakMap();
  let next = 0;
  const idOf = (o) => { if (!ids.has(o)) ids.set(o, (next += 1)); return ids.get(o); };
  const describe = (t) => {
    if (t === document) return 'document';
    if (t === window) return 'window';
    if (t instanceof Element) {
      const cls = typeof t.className === 'string' && t.className.trim() ? '.' + t.className.trim().split(/\s+/).join('.') : '';
      return '<' + t.tagName.toLowerCase() + cls + '>';
    }
    return t?.constructor?.name ?? String(t);
  };
  const capture = (o) => (typeof o === 'boolean' ? o : !!o?.capture);
  const owners = new Set();
  for (const obj of [EventTarget.prototype, window]) {
    for (let p = obj; p; p = Object.getPrototypeOf(p)) {
      if (Object.prototype.hasOwnProperty.call(p, 'addEventListener')) { owners.add(p); break; }
    }
  }
  for (const owner of owners) {
    const add = owner.addEventListener;
    const remove = owner.removeEventListener;
    owner.addEventListener = function (type, fn, options) {
      add.call(this, type, fn, options);
      if (!fn || (typeof fn !== 'function' && typeof fn !== 'object')) return;
      const key = idOf(this) + ' ' + type + ' ' + idOf(fn) + ' ' + capture(options);
      if (live.has(key)) return;
      live.set(key, describe(this) + ' ' + type);
      if (options?.signal) add.call(options.signal, 'abort', () => live.delete(key));
    };
    owner.removeEventListener = function (type, fn, options) {
      remove.call(this, type, fn, options);
      if (fn && (typeof fn === 'function' || typeof fn === 'object')) live.delete(idOf(this) + ' ' + type + ' ' + idOf(fn) + ' ' + capture(options));
    };
  }
  const tally = (names) => {
    const out = {};
    for (const n of names) out[n] = (out[n] ?? 0) + 1;
    return out;
  };
  const soakSample = () => {
    const walker = document.createTreeWalker(document, NodeFilter.SHOW_ALL);
    let nodes = 1;
    const elements = [];
    while (walker.nextNode()) {
      nodes += 1;
      const n = walker.currentNode;
      if (n.nodeType === 1) elements.push(describe(n));
    }
    // The background videos: whether they claim to play, where they are and how many frames
    // they have decoded, so a picture that stands still shows even when the element says it plays.
    const videos = [...document.querySelectorAll('video')].map((v) => ({
      playing: !v.paused && v.readyState >= 2,
      time: Math.round(v.currentTime * 10) / 10,
      frames: v.getVideoPlaybackQuality?.().totalVideoFrames ?? v.webkitDecodedFrameCount ?? null,
    }));
    return { nodes, listeners: live.size, videos, videoEvents, nodeKinds: tally(elements), listenerKinds: tally(live.values()) };
  };
  // One line a minute, SAMPLE_AT_MS into it (the pages share the machine's clock).
  const sampleEachMinute = (name) => {
    const wait = () => 60000 - ((Date.now() - ${SAMPLE_AT_MS}) % 60000);
    const tick = () => {
      try {
        console.info('[soak] sample ' + name + ' ' + Math.floor(Date.now() / 60000) + ' ' + JSON.stringify(soakSample()));
      } catch (error) {
        console.info('[soak] FAILED sample ' + name + ' ' + error);
      }
      setTimeout(tick, wait());
    };
    setTimeout(tick, wait());
  };
`;

const OUTPUT_SCRIPT = `(() => {
  ${COUNTERS}
  import(new URL('/js/core/api.js', location.href).href).then((api) => sampleEachMinute(api.currentLabel()));
})();
`;

// Two loads of the console: the first imports the video and stores the settings the
// operator would choose (screens, stage theme, default background, countdown length), then
// reloads so the console starts with them; the second presents and changes slides.
const CONSOLE_SCRIPT = `(async () => {
  ${COUNTERS}
  const log = (text) => console.info('[soak] ' + text);
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const until = async (find, what, tries = 600) => {
    for (let i = 0; i < tries; i += 1) {
      const found = find();
      if (found) return found;
      await pause(100);
    }
    throw new Error('no ' + what);
  };
  const api = await import(new URL('/js/core/api.js', location.href).href);
  try {
    await until(() => document.body.dataset.ready === 'true', 'ready console');
    if (sessionStorage.getItem('soak-phase') !== 'run') {
      const media = await import(new URL('/js/media/media.js', location.href).href);
      const notes = [];
      await media.importFromPaths([window.__soakVideo], { get: () => ({}), set: () => {} }, (n) => notes.push(n));
      const video = (await api.invoke('list_media')).find((m) => m.kind === 'video');
      if (!video) throw new Error('the video did not import: ' + JSON.stringify(notes));
      const stage = (await api.invoke('list_themes')).find((t) => t.name === 'Stage display');
      if (!stage) throw new Error('no Stage display theme');
      const { screenKey } = await import(new URL('/js/screens/screen-settings.js', location.href).href);
      const outputs = (await api.invoke('list_monitors')).filter((d) => !d.primary).sort((a, b) => a.x - b.x);
      if (outputs.length < 2) throw new Error('two displays besides the console are needed, found ' + outputs.length);
      localStorage.setItem('screens', JSON.stringify({
        [screenKey(outputs[0])]: { on: true, shows: 'live' },
        [screenKey(outputs[1])]: { on: true, shows: 'live', themeId: stage.id },
        stream: { on: true, shows: 'live' },
      }));
      const display = JSON.parse(localStorage.getItem('display') || '{}');
      localStorage.setItem('display', JSON.stringify({ ...display, bgMode: 'media', bgMedia: video.id }));
      localStorage.setItem('serviceTimer', JSON.stringify({ mode: 'down', durationMs: window.__soakTimerMs }));
      sessionStorage.setItem('soak-phase', 'run');
      log('set up, reloading');
      location.reload();
      return;
    }
    document.getElementById('btn-output').click();
    await until(() => document.getElementById('btn-output').getAttribute('aria-pressed') === 'true', 'presenting');
    document.getElementById('tab-songs').click();
    const view = document.getElementById('view-songs');
    const songRows = () => [...view.querySelectorAll('.song-list .row')];
    const slideRows = () => [...view.querySelectorAll('.slide-list .row')];
    const open = async (i) => {
      const row = await until(() => songRows()[i], 'song ' + i);
      const title = row.textContent;
      row.click();
      await until(() => slideRows().length > 0 && row.getAttribute('aria-selected') === 'true', 'slides of ' + title);
      await pause(300);
      return slideRows().length;
    };
    // A round of ${STEPS} slides through as many songs as it takes.
    const round = [];
    for (let s = 0; round.length < ${STEPS}; s += 1) {
      const count = await open(s);
      for (let k = 0; k < count && round.length < ${STEPS}; k += 1) round.push([s, k]);
    }
    const start = await until(() => [...view.querySelectorAll('.service-timer .timer-controls button')].find((b) => b.textContent === 'Start'), 'timer Start');
    start.click();
    sampleEachMinute('console');
    log('running ' + JSON.stringify(round));
    let song = -1;
    let changes = 0;
    let late = 0;
    for (;;) {
      // Steps fall on multiples of ${STEP_MS} ms of the clock, so the round starts each minute.
      const now = Date.now();
      await pause(${STEP_MS} - (now % ${STEP_MS}));
      const [s, k] = round[Math.floor(Date.now() / ${STEP_MS}) % ${STEPS}];
      if (s !== song) {
        await open(s);
        song = s;
      }
      const row = await until(() => slideRows()[k], 'slide ' + k);
      row.click();
      await until(() => row.classList.contains('is-live'), 'slide ' + k + ' live');
      changes += 1;
      if (Date.now() % ${STEP_MS} > ${SAMPLE_AT_MS}) late += 1;
      if (changes % ${STEPS} === 0) log('changes ' + changes + ' late ' + late);
    }
  } catch (error) {
    log('FAILED ' + error);
  }
})();
`;

// ---- the X server -------------------------------------------------------------------------
// Three 1920×1080 outputs side by side on the dummy driver's virtual screen.
const XORG_CONF = `Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080"
    Virtual 5760 1080
  EndSubSection
EndSection
`;

async function startDisplays(work) {
  if (spawnSync('sh', ['-c', 'command -v Xorg xrandr'], { stdio: 'ignore' }).status !== 0 || !fs.existsSync('/usr/lib/xorg/modules/drivers/dummy_drv.so')) {
    throw new Error('the soak needs Xorg with the dummy video driver and xrandr (apt-get install xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils)');
  }
  const conf = path.join(work, 'xorg.conf');
  fs.writeFileSync(conf, XORG_CONF);
  for (let n = 171; n < 200; n += 1) {
    if (fs.existsSync(`/tmp/.X${n}-lock`)) continue;
    const display = `:${n}`;
    const child = spawn('Xorg', [display, '-config', conf, '-configdir', work, '-noreset', '-nolisten', 'tcp', '-logfile', path.join(work, 'xorg.log')], { stdio: 'ignore' });
    const env = { ...process.env, DISPLAY: display };
    let up = false;
    for (let i = 0; i < 100 && child.exitCode === null; i += 1) {
      if (spawnSync('xdpyinfo', [], { env, stdio: 'ignore' }).status === 0) {
        up = true;
        break;
      }
      await sleep(100);
    }
    const stop = async () => {
      if (child.exitCode !== null) return;
      child.kill('SIGTERM');
      await new Promise((resolve) => child.once('exit', resolve));
    };
    if (!up) {
      await stop();
      continue;
    }
    const xrandr = (...a) => {
      const r = spawnSync('xrandr', a, { env, encoding: 'utf8' });
      if (r.status !== 0) throw new Error(`xrandr ${a.join(' ')}: ${r.stderr}`);
    };
    xrandr('--output', 'DUMMY0', '--mode', '1920x1080', '--pos', '0x0', '--primary');
    for (const [output, x] of [['DUMMY1', 1920], ['DUMMY2', 3840]]) {
      xrandr('--addmode', output, '1920x1080');
      xrandr('--output', output, '--mode', '1920x1080', '--pos', `${x}x0`);
    }
    const monitors = spawnSync('xrandr', ['--listmonitors'], { env, encoding: 'utf8' }).stdout;
    if (!/Monitors: 3/.test(monitors)) {
      await stop();
      throw new Error(`the X server did not make three displays:\n${monitors}`);
    }
    return { display, stop };
  }
  throw new Error('Xorg could not start on a free display (see xorg.log)');
}

// ---- the program's side ---------------------------------------------------------------------
const CLK_TCK = 100;

function statOf(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return { ticks: Number(f[11]) + Number(f[12]), start: Number(f[19]) };
}

// PSS shares a page among the processes that map it, so another copy of the program (or of
// the web engine) on the machine lowers it; the private pages are this process's alone.
function memoryOf(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kb = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
  return { pssKb: kb('Pss'), privateKb: kb('Private_Clean') + kb('Private_Dirty') };
}

// Names the processes below the program: the web processes by start order (the console's
// starts first, the screens' when presenting begins), the rest by their command name.
function nameProcesses(rootPid, names) {
  const found = [];
  for (const pid of processTree(rootPid)) {
    if (names.has(pid)) continue;
    try {
      found.push({ pid, comm: fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(), start: statOf(pid).start });
    } catch {
      // gone meanwhile
    }
  }
  found.sort((a, b) => a.start - b.start);
  for (const p of found) {
    let name = p.pid === rootPid ? 'program' : p.comm;
    if (/^WebKitWebProces/.test(p.comm)) {
      const webs = [...names.values()].filter((n) => n.startsWith('web ')).length;
      name = webs === 0 ? 'web (console)' : webs === 1 ? 'web (screens)' : `web ${webs + 1}`;
    } else if (/^WebKitNetworkPr/.test(p.comm)) name = 'network';
    names.set(p.pid, name);
  }
}

function sampleProcesses(rootPid, names, last) {
  nameProcesses(rootPid, names);
  const out = {};
  for (const [pid, name] of names) {
    try {
      const { ticks } = statOf(pid);
      const before = last.get(pid);
      last.set(pid, { ticks, at: Date.now() });
      out[name] = {
        ...memoryOf(pid),
        cpu: before ? ((ticks - before.ticks) / CLK_TCK) / ((Date.now() - before.at) / 1000) * 100 : null,
      };
    } catch {
      out[name] = { pssKb: 0, privateKb: 0, cpu: null, gone: true };
    }
  }
  return out;
}

const mb = (kb) => (kb / 1024).toFixed(1);

function growth(from, to) {
  return from > 0 ? ((to - from) / from) * 100 : 0;
}

function diffKinds(from, to) {
  const out = [];
  for (const key of new Set([...Object.keys(from), ...Object.keys(to)])) {
    const d = (to[key] ?? 0) - (from[key] ?? 0);
    if (d !== 0) out.push(`${d > 0 ? '+' : ''}${d} ${key}`);
  }
  return out.sort((a, b) => Math.abs(parseInt(b, 10)) - Math.abs(parseInt(a, 10)));
}

// ---- the run --------------------------------------------------------------------------------
// Ctrl+C ends the run through the same clean-up (the program, the X server, the scratch folder).
const interrupted = new Promise((resolve) => {
  process.once('SIGINT', resolve);
  process.once('SIGTERM', resolve);
}).then(() => {
  throw new Error('interrupted');
});
interrupted.catch(() => {});
const program = await prepareProgram();
const work = tempDir('candlewick-soak-');
let displays = null;
let app = null;
try {
  displays = await startDisplays(work);
  const video = path.join(work, 'loop.mp4');
  const made = spawnSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=1280x720:rate=30:duration=7',
    '-c:v', 'libx264', '-preset', 'veryfast', '-pix_fmt', 'yuv420p', '-an', video], { encoding: 'utf8' });
  if (made.status !== 0) throw new Error(`ffmpeg could not make the video: ${made.stderr}`);
  const consoleScript = path.join(work, 'console.js');
  fs.writeFileSync(consoleScript, `window.__soakVideo = ${JSON.stringify(video)};\nwindow.__soakTimerMs = ${(MINUTES + 10) * 60000};\n${CONSOLE_SCRIPT}`);
  const outputScript = path.join(work, 'output.js');
  fs.writeFileSync(outputScript, OUTPUT_SCRIPT);
  process.env.CANDLEWICK_TEST_OUTPUT_SCRIPT = outputScript;
  app = startDesktop({ exe: program.exe, resource: program.resource, dataDir: path.join(work, 'data'), home: path.join(work, 'home'), display: displays.display, script: consoleScript });
  const m = await app.waitFor(/\[soak\] (running|FAILED.*)/, 240);
  if (m[1] !== 'running') throw new Error(m[1]);
  console.log(`soak: ${MINUTES} minutes, console + projector + stage + stream window, looping video background, countdown, a slide every ${STEP_MS / 1000} s; ${os.cpus().length} processors, ${loadLine()}`);

  const names = new Map();
  const last = new Map();
  sampleProcesses(app.child.pid, names, last);
  const rows = [];
  let seen = 0;
  const startMinute = Math.floor(Date.now() / 60000) + 1;
  for (let minute = 1; minute <= MINUTES; minute += 1) {
    // Half a second after the pages' own samples of this minute.
    const at = (startMinute + minute - 1) * 60000 + SAMPLE_AT_MS + 500;
    await Promise.race([sleep(Math.max(0, at - Date.now())), interrupted]);
    if (app.child.exitCode !== null) throw new Error(`the program ended (${app.child.exitCode}):\n${app.lines.slice(-30).join('\n')}`);
    const pages = {};
    const want = startMinute + minute - 1;
    for (let tries = 0; tries < 100; tries += 1) {
      for (const line of app.lines.slice(seen)) {
        const s = /\[soak\] sample (\S+) (\d+) (\{.*\})/.exec(line);
        if (s && Number(s[2]) === want) pages[s[1]] = JSON.parse(s[3]);
        const f = /\[soak\] FAILED.*/.exec(line);
        if (f) throw new Error(f[0]);
      }
      if (Object.keys(pages).length >= 4) break;
      await sleep(100);
    }
    seen = app.lines.length;
    const procs = sampleProcesses(app.child.pid, names, last);
    rows.push({ minute, load: os.loadavg()[0], procs, pages });
    const total = Object.values(procs).reduce((sum, p) => sum + p.pssKb, 0);
    const own = Object.values(procs).reduce((sum, p) => sum + p.privateKb, 0);
    const cpu = Object.values(procs).reduce((sum, p) => sum + (p.cpu ?? 0), 0);
    const pageText = Object.entries(pages).sort().map(([n, p]) => `${n} ${p.nodes}/${p.listeners}${p.videos.map((v) => ` (video ${v.playing ? 'plays' : 'paused'} ${v.time} s, ${v.frames} frames)`).join('')}${p.videos.length && p.videoEvents ? ` [loads ${p.videoEvents.loads}, pauses ${p.videoEvents.pauses}]` : ''}`).join('  ');
    console.log(`${String(minute).padStart(4)} min  PSS ${mb(total).padStart(7)} MB (private ${mb(own).padStart(7)})  CPU ${cpu.toFixed(0).padStart(4)} %  load ${os.loadavg()[0].toFixed(1).padStart(5)}  nodes/listeners: ${pageText}`);
    // App lines are kept only as far as the samples need them.
    if (app.lines.length > 5000) {
      app.lines.splice(0, app.lines.length - 100);
      seen = 0;
    }
  }

  // ---- the table and the verdict ---------------------------------------------------------
  const names2 = [...new Set(rows.flatMap((r) => Object.keys(r.procs)))];
  console.log(`\nPSS (MB) and CPU (% of one processor over the minute) per process:`);
  const widths = [5, 6, ...names2.flatMap((n) => [Math.max(9, n.length + 2), 7])];
  const line = (cells) => cells.map((c, i) => c.padStart(widths[i])).join('');
  console.log(line(['min', 'load', ...names2.flatMap((n) => [n, 'CPU'])]));
  for (const r of rows) {
    const cells = [String(r.minute), r.load.toFixed(1)];
    for (const n of names2) {
      const p = r.procs[n];
      cells.push(p ? mb(p.pssKb) : '-', p?.cpu == null ? '-' : p.cpu.toFixed(1));
    }
    console.log(line(cells));
  }
  const base = rows[WARM - 1];
  const end = rows[rows.length - 1];
  const total = (r) => Object.values(r.procs).reduce((sum, p) => sum + p.pssKb, 0);
  const verdicts = [];
  const memGrowth = growth(total(base), total(end));
  const own = (r) => Object.values(r.procs).reduce((sum, p) => sum + p.privateKb, 0);
  const ownGrowth = growth(own(base), own(end));
  verdicts.push({ ok: memGrowth < 5, text: `memory ${mb(total(base))} → ${mb(total(end))} MB (${memGrowth >= 0 ? '+' : ''}${memGrowth.toFixed(1)} %) from minute ${WARM} to ${end.minute}; private pages ${mb(own(base))} → ${mb(own(end))} MB (${ownGrowth >= 0 ? '+' : ''}${ownGrowth.toFixed(1)} %)` });
  for (const n of names2) {
    const a = base.procs[n]?.pssKb ?? 0;
    const b = end.procs[n]?.pssKb ?? 0;
    console.log(`  ${n.padEnd(16)} ${mb(a).padStart(7)} → ${mb(b).padStart(7)} MB (${growth(a, b).toFixed(1)} %)`);
  }
  for (const page of Object.keys(end.pages).sort()) {
    const a = base.pages[page];
    const b = end.pages[page];
    if (!a) {
      verdicts.push({ ok: false, text: `${page}: no sample at minute ${WARM}` });
      continue;
    }
    for (const what of ['nodes', 'listeners']) {
      const ok = b[what] <= a[what];
      verdicts.push({ ok, text: `${page} ${what} ${a[what]} → ${b[what]}` });
      if (!ok) {
        const kinds = diffKinds(a[what === 'nodes' ? 'nodeKinds' : 'listenerKinds'], b[what === 'nodes' ? 'nodeKinds' : 'listenerKinds']);
        console.log(`  ${page} ${what} changed: ${kinds.slice(0, 15).join(', ')}`);
      }
    }
  }
  // A background that stands still is a soak that did not happen: each minute after the
  // warm-up, every screen's video shows new frames or stands elsewhere (the clip is 7 s
  // long, so a minute of playing never brings it back to the same place).
  for (const page of Object.keys(end.pages).sort()) {
    if (!end.pages[page].videos?.length) continue;
    const still = [];
    for (let i = WARM; i < rows.length; i += 1) {
      const a = rows[i - 1].pages[page]?.videos?.[0];
      const b = rows[i].pages[page]?.videos?.[0];
      if (!a || !b || (b.frames === a.frames && b.time === a.time)) still.push(rows[i].minute);
    }
    const ev = end.pages[page].videoEvents;
    const watchText = ev ? `; ${ev.loads} video element${ev.loads === 1 ? '' : 's'} loaded, ${ev.pauses} paused` : '';
    verdicts.push({ ok: still.length === 0, text: `${page} background video moves every minute${still.length ? ` (stood still in minutes ${still.join(', ')})` : ''}${watchText}` });
  }
  console.log(`\nverdict (after the first ${WARM} minutes: memory < +5 %, nodes and listeners not growing):`);
  for (const v of verdicts) console.log(`  ${v.ok ? 'ok  ' : 'FAIL'} ${v.text}`);
  const steps = app.lines.filter((l) => /\[soak\] changes/.test(l)).pop();
  if (steps) console.log(`  slide changes: ${steps.replace(/.*\[soak\] /, '')} (late: after ${SAMPLE_AT_MS} ms into the step)`);
  console.log(`  ${loadLine()} at the end`);
  // A verdict is a figure like the other benchmarks' (reported, not an error of the run).
  console.log(verdicts.every((v) => v.ok) ? 'soak: passed' : 'soak: FAILED');
  if (process.env.CW_SOAK_KEEP) fs.writeFileSync(process.env.CW_SOAK_KEEP, JSON.stringify(rows, null, 1));
} catch (error) {
  console.error(`soak: ${error.message}`);
  process.exitCode = 1;
} finally {
  await endDesktopRun({ app, xvfb: displays ?? { stop: async () => {} }, work, program });
}
