// Once per run: make sure the program and its resources are built (the build makes the
// seed song library, the shipped Bibles and the cross references in data/).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));

export default async function globalSetup() {
  const exe = path.resolve(root, process.env.CANDLEWICK_EXE || 'build/candlewick');
  if (!fs.existsSync(exe)) throw new Error(`${exe} is not built (set CANDLEWICK_EXE to use another build)`);
  process.env.CANDLEWICK_EXE = exe;
  const seed = path.join(root, 'data', 'songs.db');
  if (!fs.existsSync(seed)) throw new Error(`${seed} is missing: run make build first`);
  return undefined;
}
