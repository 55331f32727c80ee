// Starts the local HTTPS test server with an update file, and answers the flags that point
// the program at it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));

export async function startUpdateServer(latest) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'candlewick-update-'));
  const file = path.join(dir, 'latest.json');
  fs.writeFileSync(file, JSON.stringify(latest));
  const exe = path.join(path.dirname(process.env.CANDLEWICK_EXE ?? path.join(root, 'build', 'candlewick')), 'cw_test_https_server');
  const child = spawn(exe, ['--dir', dir, '--update', file], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const { port, cert } = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the update server did not start:\n${output}`)), 15000);
    const onData = (chunk) => {
      output += chunk;
      const p = /port (\d+)/.exec(output);
      const c = /cert (.+)\n/.exec(output);
      if (p && c) {
        clearTimeout(timer);
        resolve({ port: Number(p[1]), cert: c[1].trim() });
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the update server ended (${code}):\n${output}`));
    });
  });
  return {
    args: ['--update-host', `127.0.0.1:${port}`, '--ca-file', cert],
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await ended;
      }
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
