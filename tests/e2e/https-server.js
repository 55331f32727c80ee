// Starts the local HTTPS test server (cw_test_https_server) and answers the flags that point
// the program at it: an update file, and a Bible catalogue with the files it offers.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));

// latest: the update answer. catalog: catalogue entries ("{ORIGIN}" in a text becomes the
// server's address). files: { name: path } of Bible files served at /files/<name>.
export async function startHttpsServer({ latest, catalog, files } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'candlewick-https-'));
  const exe = path.join(path.dirname(process.env.CANDLEWICK_EXE ?? path.join(root, 'build', 'candlewick')), 'cw_test_https_server');
  const flags = ['--dir', dir];
  const args = [];
  if (latest) {
    fs.writeFileSync(path.join(dir, 'latest.json'), JSON.stringify(latest));
    flags.push('--update', path.join(dir, 'latest.json'));
  }
  if (catalog) {
    fs.writeFileSync(path.join(dir, 'catalog.json'), JSON.stringify(catalog));
    flags.push('--catalog', path.join(dir, 'catalog.json'));
  }
  if (files) {
    fs.mkdirSync(path.join(dir, 'files'));
    for (const [name, from] of Object.entries(files)) fs.copyFileSync(from, path.join(dir, 'files', name));
    flags.push('--files', path.join(dir, 'files'));
  }
  const child = spawn(exe, flags, { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const { port, cert } = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the test server did not start:\n${output}`)), 15000);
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
      reject(new Error(`the test server ended (${code}):\n${output}`));
    });
  });
  const origin = `https://127.0.0.1:${port}`;
  // Without an update file the daily check goes to a closed port, as in every other test.
  args.push('--update-host', latest ? `127.0.0.1:${port}` : '127.0.0.1:9');
  if (catalog) args.push('--bible-catalog-url', `${origin}/catalog/`, '--bible-files-url', `${origin}/files/`);
  args.push('--ca-file', cert);
  return {
    args,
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
