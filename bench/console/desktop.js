// The desktop shell under Xvfb for the benchmarks: a private X display, and the program
// started with a page script of the benchmark's own (CANDLEWICK_TEST_SCRIPT) whose
// `[bench] …` lines reach the output through the page console (CANDLEWICK_TRACE).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { sleep, until } from './common.js';

// The first lines of a page script: `log(text)` writes a `[bench] …` line to the program's
// output, and `until(find, what)` polls find() every `everyMs` until it gives something (up to
// 600 tries), or throws naming what never came.
export function pageHelpers(everyMs = 50) {
  return `const log = (text) => console.info('[bench] ' + text);
  const until = async (find, what) => {
    for (let i = 0; i < 600; i += 1) {
      const found = find();
      if (found) return found;
      await new Promise((resolve) => setTimeout(resolve, ${everyMs}));
    }
    throw new Error('no ' + what);
  };`;
}

/** Ends a benchmark's desktop run: the program (its exit code reported if not 0), Xvfb, the
 * scratch folder and the program set-up. `app` may be null (nothing started). */
export async function endDesktopRun({ app, xvfb, work, program }) {
  const code = app ? await app.stop() : 0;
  await xvfb.stop();
  fs.rmSync(work, { recursive: true, force: true });
  program.cleanup();
  if (code !== 0) console.error(`the program ended with ${code}`);
}

/** Starts Xvfb on a free display with one 1920×1080 screen; returns { display, stop }. */
export async function startXvfb() {
  for (let n = 131; n < 170; n += 1) {
    if (fs.existsSync(`/tmp/.X${n}-lock`)) continue;
    const child = spawn('Xvfb', [`:${n}`, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    const display = `:${n}`;
    let up = false;
    for (let i = 0; i < 100 && child.exitCode === null; i += 1) {
      if (spawnSync('xdpyinfo', [], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' }).status === 0) {
        up = true;
        break;
      }
      await sleep(100);
    }
    if (up) {
      return {
        display,
        async stop() {
          child.kill('SIGTERM');
          await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
        },
      };
    }
    child.kill('SIGKILL');
  }
  throw new Error('Xvfb could not start (apt-get install xvfb x11-utils)');
}

/**
 * Starts the desktop shell. `home` holds the web engine's own storage (XDG folders), so
 * nothing leaks into the user's. Returns { child, startedAt, lines, waitFor(re, s), stop }.
 */
export function startDesktop({ exe, resource, dataDir, home, display, script }) {
  const args = ['--data-dir', dataDir];
  if (resource) args.push('--resource-dir', resource);
  const env = {
    ...process.env,
    DISPLAY: display,
    CANDLEWICK_TRACE: '1',
    CANDLEWICK_TEST_SCRIPT: script,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    NO_AT_BRIDGE: '1',
  };
  const startedAt = Date.now();
  const child = spawn(exe, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  let rest = '';
  const onData = (chunk) => {
    rest += chunk;
    const parts = rest.split('\n');
    rest = parts.pop();
    lines.push(...parts);
  };
  child.stdout.setEncoding('utf8').on('data', onData);
  child.stderr.setEncoding('utf8').on('data', onData);
  return {
    child,
    startedAt,
    lines,
    waitFor(re, seconds) {
      return until(
        () => {
          if (child.exitCode !== null) throw new Error(`the program ended (${child.exitCode}):\n${lines.slice(-30).join('\n')}`);
          for (const line of lines) {
            const m = re.exec(line);
            if (m) return m;
          }
          return null;
        },
        seconds,
        `${re} in the program's output`,
      );
    },
    async stop() {
      if (child.exitCode !== null) return child.exitCode;
      const ended = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      const code = await ended;
      clearTimeout(timer);
      return code;
    },
  };
}

/** The process and every process below it (the web engine's helpers). */
export function processTree(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The command name may hold spaces and parentheses: fields start after the last ')'.
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const queue = [pid];
  while (queue.length) {
    const p = queue.shift();
    out.push(p);
    queue.push(...(children.get(p) ?? []));
  }
  return out;
}

/** { pid, name, pssKb } for a process, from /proc/<pid>/smaps_rollup. */
export function pssOf(pid) {
  const name = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const m = /^Pss:\s+(\d+) kB/m.exec(rollup);
  return { pid, name, pssKb: m ? Number(m[1]) : 0 };
}
