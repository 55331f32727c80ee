// Starts the program in its browser shell on a port it chooses itself, with a fresh data
// folder (or the one given: a restart of a program stopped with { keepData: true }), and
// reads the address (with its token) that it prints. Used by the end-to-end
// suite (Chromium) and the WebKitGTK run alike.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export async function startProgram({ exe, resource, displays, extraArgs = [], dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'candlewick-e2e-')) }) {
  const args = ['--data-dir', dataDir, '--serve'];
  if (resource) args.push('--resource-dir', resource);
  if (displays) args.push('--displays', displays);
  args.push(...extraArgs);
  const child = spawn(exe, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the program printed no address:\n${output}`)), 15000);
    const onData = (chunk) => {
      output += chunk;
      const m = /http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{64}/.exec(output);
      if (m) {
        clearTimeout(timer);
        resolve(m[0]);
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the program ended (${code}) before serving:\n${output}`));
    });
  });
  const { origin, searchParams } = new URL(url);
  return {
    url,
    origin,
    port: Number(new URL(url).port),
    token: searchParams.get('token'),
    pid: child.pid, // the benchmarks read its memory
    dataDir,
    mediaDir: path.join(dataDir, 'media'),
    async stop({ keepData = false } = {}) {
      let code = child.exitCode;
      if (code === null) {
        const ended = new Promise((resolve) => child.once('exit', (c) => resolve(c)));
        child.kill('SIGTERM');
        // A program that does not end within 15 s is killed (and the test fails on it). The
        // browser shell lets a kept-alive connection of the browser run out (5 s) before it
        // ends, and a busy machine adds to that.
        const timer = setTimeout(() => child.kill('SIGKILL'), 15000);
        code = await ended;
        clearTimeout(timer);
      }
      if (!keepData) fs.rmSync(dataDir, { recursive: true, force: true });
      return code;
    },
  };
}
