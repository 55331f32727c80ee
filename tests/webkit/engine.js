// Starts what a WebKitGTK test run needs: an X server of its own (Xvfb) and Debian's
// WebKitWebDriver, which launches the engine's MiniBrowser for each session. Each piece is
// stopped again by the function its starter returns.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';

const MINIBROWSER_CANDIDATES = [
  '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
];

// The MiniBrowser that the installed WebKitGTK library ships: the same engine the desktop
// shell links, so what the tests measure is what users see.
export function findMiniBrowser() {
  if (process.env.CW_MINIBROWSER) return process.env.CW_MINIBROWSER;
  for (const p of MINIBROWSER_CANDIDATES) if (fs.existsSync(p)) return p;
  try {
    const listed = execFileSync('dpkg', ['-L', 'libwebkit2gtk-4.1-0'], { encoding: 'utf8' });
    const hit = listed.split('\n').find((l) => l.endsWith('/MiniBrowser'));
    if (hit) return hit;
  } catch {
    // dpkg missing or the package is not installed: reported below.
  }
  throw new Error('MiniBrowser not found: install libwebkit2gtk-4.1-0 (scripts/setup does)');
}

function whenExited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once('exit', () => resolve());
  });
}

async function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = whenExited(child);
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  await ended;
  clearTimeout(timer);
}

// Xvfb picks a free display itself and writes its number to the descriptor we hand it,
// so two runs on one machine never race for the same display.
export async function startXvfb() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let err = '';
  child.stderr.on('data', (c) => (err += c));
  const display = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start:\n${err}`)), 15000);
    child.stdio[3].on('data', (c) => {
      out += c;
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${out.trim()}`);
      }
    });
    child.once('error', (e) => reject(new Error(`Xvfb could not run (${e.message}): install xvfb`)));
    child.once('exit', (code) => reject(new Error(`Xvfb ended (${code}):\n${err}`)));
  });
  return { display, stop: () => stopChild(child) };
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function waitForStatus(url, child, log) {
  const deadline = Date.now() + 15000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended (${child.exitCode}):\n${log()}`);
    try {
      const res = await fetch(`${url}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`WebKitWebDriver did not answer on ${url}:\n${log()}`);
}

export async function startDriver(display) {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`], {
    // NO_AT_BRIDGE: no accessibility bus on a headless machine, and no warning about it.
    env: { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.on('data', (c) => (out += c));
  child.stderr.on('data', (c) => (out += c));
  const spawned = new Promise((resolve, reject) => {
    child.once('spawn', resolve);
    child.once('error', (e) => reject(new Error(`WebKitWebDriver could not run (${e.message}): install webkit2gtk-driver`)));
  });
  await spawned;
  const url = `http://127.0.0.1:${port}`;
  await waitForStatus(url, child, () => out);
  return { url, stop: () => stopChild(child), log: () => out };
}
