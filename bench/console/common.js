// Helpers shared by the console benchmarks: percentiles, the machine's load, the program
// to run and a seed song library to start it from.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import globalSetup from '../../tests/e2e/global-setup.js';

export const root = fileURLToPath(new URL('../..', import.meta.url));

/** The p-th percentile (nearest rank) of a list of numbers. */
export function percentile(values, p) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
}

/** "load 1.23 / 2.34 / 3.45": figures mean little without it on a shared machine. */
export function loadLine() {
  return `load average ${os.loadavg().map((x) => x.toFixed(2)).join(' / ')}`;
}

/**
 * Finds the program (sets CANDLEWICK_EXE) and checks the build made its resources; the
 * program finds them itself (resource null). Returns the clean-up to call at the end.
 */
export async function prepareProgram() {
  const cleanup = await globalSetup();
  return {
    exe: process.env.CANDLEWICK_EXE,
    resource: null,
    cleanup: typeof cleanup === 'function' ? cleanup : () => {},
  };
}

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls check() until it returns something truthy, or throws after `seconds`. */
export async function until(check, seconds, what) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

/** A numeric `--name N` option of this script's command line, or the fallback. */
export function numberOption(name, fallback) {
  const args = process.argv.slice(2);
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? Number(args[i + 1]) : fallback;
}

/** The key-to-light song: the title and `count` stanzas shaped like a hymn's (four lines), each
 * naming its own number (`Light step N `) so the output can tell which slide it holds. */
export const STEP_SONG_TITLE = 'Lamplight Measure';
export const STEP_MARK = /Light step (\d+)\b/;
export function stepSongBody(count) {
  const stanzas = [];
  for (let n = 1; n <= count; n += 1) {
    stanzas.push(
      [
        `Light step ${n} and the lamp is burning`,
        'Through the night the watchers wait',
        'Till the morning breaks in glory',
        'And the song goes through the gate',
      ].join('\n'),
    );
  }
  return stanzas.join('\n\n');
}
