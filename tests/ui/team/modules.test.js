/** @vitest-environment node */
// The team server hands a phone only the files on its list (kPageFiles in
// src/shell/http/team_server.cpp). Every module the phone's page imports, however
// indirectly, must be on it, or the page fails to load on the phone; and the command bridge
// (core/api.js) must never be among them: the phone has no bridge to talk to.
import { describe, expect, it } from 'vitest';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../../..', import.meta.url));
const ui = path.join(root, 'ui');

function servedList() {
  const source = fs.readFileSync(path.join(root, 'src/shell/http/team_server.cpp'), 'utf8');
  const list = /kPageFiles\[\]\s*=\s*\{([^}]*)\}/.exec(source);
  if (!list) throw new Error('kPageFiles not found in team_server.cpp');
  return [...list[1].matchAll(/"([^"]+)"/g)].map((m) => m[1]);
}
const served = (list, p) => list.some((f) => (f.endsWith('/') ? p.startsWith(f) : p === f));

// Every module reached from an entry, by its static and dynamic imports.
function moduleGraph(entry) {
  const seen = new Set();
  const walk = (file) => {
    if (seen.has(file)) return;
    seen.add(file);
    const text = fs.readFileSync(file, 'utf8');
    for (const m of text.matchAll(/(?:^|\n)\s*(?:import|export)\s[^'"]*?from\s*['"]([^'"]+)['"]|import\(\s*['"]([^'"]+)['"]\s*\)|(?:^|\n)\s*import\s*['"]([^'"]+)['"]/g)) {
      const imported = m[1] ?? m[2] ?? m[3];
      if (imported.startsWith('.')) walk(path.resolve(path.dirname(file), imported));
    }
  };
  walk(entry);
  return [...seen].map((f) => `/${path.relative(ui, f).split(path.sep).join('/')}`);
}

describe('what the phone page loads', () => {
  const list = servedList();
  const modules = moduleGraph(path.join(ui, 'js/team/team.js'));

  it('reaches the stage renderer and never the command bridge', () => {
    expect(modules).toContain('/js/stage/index.js');
    expect(modules).toContain('/js/team/stage-view.js');
    expect(modules).not.toContain('/js/core/api.js');
  });

  it('every module it imports, and every file team.html and the Stage view ask for, is served', () => {
    const html = fs.readFileSync(path.join(ui, 'team.html'), 'utf8');
    const linked = [...html.matchAll(/(?:href|src)="([^"]+)"/g)].map((m) => m[1]);
    const sheets = [...fs.readFileSync(path.join(ui, 'js/team/stage-view.js'), 'utf8').matchAll(/'(\/css\/[^']+)'/g)].map((m) => m[1]);
    expect(sheets).toEqual(['/css/stage.css']);
    const missing = [...modules, ...linked, ...sheets].filter((p) => !served(list, p));
    expect(missing).toEqual([]);
  });

  it('the list names single modules and folders of the pages, not the whole of js/', () => {
    expect(list).not.toContain('/js/');
    expect(list.some((p) => p === '/js/core/' || p === '/js/live/')).toBe(false);
  });
});
