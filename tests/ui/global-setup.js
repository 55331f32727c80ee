// The icon shapes and web fonts are copied out of node_modules by scripts/copy-ui-assets;
// make sure they exist before any page module that imports them is tested.
import { existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

export default function setup() {
  const root = fileURLToPath(new URL('../..', import.meta.url));
  if (!existsSync(`${root}/ui/fonts/icons.js`)) {
    execFileSync(process.execPath, [`${root}/scripts/copy-ui-assets`], { stdio: 'inherit' });
  }
}
