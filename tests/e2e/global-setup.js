// Once per run: make sure the program is built and find a resource folder it can start
// from. Until the real seed song library is built into data/, a minimal one is made.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));

export default async function globalSetup() {
  const exe = path.resolve(root, process.env.CANDLEWICK_EXE || 'build/candlewick');
  if (!fs.existsSync(exe)) throw new Error(`${exe} is not built (set CANDLEWICK_EXE to use another build)`);
  process.env.CANDLEWICK_EXE = exe;
  if (fs.existsSync(path.join(root, 'data', 'songs.db'))) return undefined;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'candlewick-e2e-resource-'));
  const crossrefs = path.join(root, 'data', 'crossrefs.sqlite');
  if (fs.existsSync(crossrefs)) fs.copyFileSync(crossrefs, path.join(dir, 'crossrefs.sqlite'));
  else fs.writeFileSync(path.join(dir, 'crossrefs.sqlite'), '');
  execFileSync('python3', [path.join(root, 'tests', 'e2e', 'make-seed.py'), path.join(dir, 'songs.db')]);
  process.env.CANDLEWICK_E2E_RESOURCE = dir;
  return () => fs.rmSync(dir, { recursive: true, force: true });
}
