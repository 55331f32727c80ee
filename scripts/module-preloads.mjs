#!/usr/bin/env node
// The modules a page's entry module imports, directly or not (static imports only: what is
// imported on demand stays on demand), in the order a breadth-first walk meets them. A page
// lists them as <link rel="modulepreload">, so the engine fetches them all at once instead of
// discovering them one import level at a time.
//
//   node scripts/module-preloads.mjs ui/js/main.js   → the <link> lines for the page
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const STATIC_IMPORT = /^\s*(?:import|export)\s+(?:[^'";]*?\sfrom\s+)?'(\.{1,2}\/[^']+)'/gm;

/** Files (absolute paths) the entry imports statically, breadth first, without the entry. */
export function staticImports(entry) {
  const start = path.resolve(entry);
  const seen = new Set([start]);
  const order = [];
  const queue = [start];
  while (queue.length) {
    const file = queue.shift();
    const source = fs.readFileSync(file, 'utf8');
    for (const m of source.matchAll(STATIC_IMPORT)) {
      const dep = path.resolve(path.dirname(file), m[1]);
      if (seen.has(dep)) continue;
      seen.add(dep);
      order.push(dep);
      queue.push(dep);
    }
  }
  return order;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const entry = process.argv[2];
  if (!entry) {
    console.error('usage: node scripts/module-preloads.mjs <entry module>');
    process.exit(2);
  }
  const pageDir = path.resolve(path.dirname(entry), '..');
  for (const file of staticImports(entry)) {
    console.log(`    <link rel="modulepreload" href="${path.relative(pageDir, file).split(path.sep).join('/')}">`);
  }
}
