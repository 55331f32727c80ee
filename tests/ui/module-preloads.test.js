// @vitest-environment node
// Each page lists every module its entry imports at start as a modulepreload, so the engine
// fetches them at once instead of one import level at a time. A module added or dropped
// without its line would quietly bring the waterfall back (or fetch what is never used).
import { describe, it, expect } from 'vitest';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { staticImports } from '../../scripts/module-preloads.mjs';

const ui = fileURLToPath(new URL('../../ui', import.meta.url));

function preloads(page) {
  const html = fs.readFileSync(path.join(ui, page), 'utf8');
  return [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]);
}

describe('module preloads', () => {
  it.each([
    ['index.html', 'js/main.js'],
    ['output.html', 'js/output.js'],
  ])('%s lists exactly the modules %s imports at start', (page, entry) => {
    const expected = staticImports(path.join(ui, entry)).map((f) => path.relative(ui, f).split(path.sep).join('/'));
    expect(expected.length).toBeGreaterThan(5);
    expect([...preloads(page)].sort()).toEqual([...expected].sort());
  });

  it('finds imports over several lines and re-exports, and leaves imports on demand out', () => {
    const dir = fs.mkdtempSync(path.join(process.env.TMPDIR || '/tmp', 'preloads-'));
    const write = (name, text) => fs.writeFileSync(path.join(dir, name), text);
    write('entry.js', "import {\n  a,\n  b,\n} from './a.js';\nexport { c } from './c.js';\nconst lazy = () => import('./lazy.js');\n// import x from './commented.js' is not at the start of a line\n");
    write('a.js', "import './side.js';\nexport const a = 1, b = 2;\n");
    write('c.js', "import { a } from './a.js';\nexport const c = a;\n");
    write('side.js', '');
    write('lazy.js', '');
    try {
      expect(staticImports(path.join(dir, 'entry.js')).map((f) => path.basename(f))).toEqual(['a.js', 'c.js', 'side.js']);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
