// The shared test data folder (real Bibles and cross references, read in place, never
// copied): the one place page tests and page benchmarks find it. CANDLEWICK_SHARED_DATA
// when set, otherwise ../shared/data beside the source tree.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// From the file's own path (a page-test environment may replace the global URL class).
const sourceTree = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

export const SHARED_DATA = path.resolve(sourceTree, process.env.CANDLEWICK_SHARED_DATA || path.join('..', 'shared', 'data'));

export function sharedDataPath(...parts) {
  return path.join(SHARED_DATA, ...parts);
}

// Why the data cannot be used (the folder, or the file of it named by parts, is not
// there), or null when it can.
export function sharedDataMissing(...parts) {
  if (!fs.existsSync(SHARED_DATA)) return `the shared test data folder ${SHARED_DATA} is missing (set CANDLEWICK_SHARED_DATA to where it is)`;
  if (parts.length && !fs.existsSync(sharedDataPath(...parts)))
    return `the shared test data folder ${SHARED_DATA} has no ${path.join(...parts)}`;
  return null;
}

// For a test that needs the data: returns when it is there. Otherwise a developer's run
// skips the test through skip(message), and a CI run (CI=true) fails with the message, so
// a CI machine that lost the data cannot pass by quietly testing nothing.
export function requireSharedData(skip, ...parts) {
  const why = sharedDataMissing(...parts);
  if (!why) return;
  if (process.env.CI === 'true') throw new Error(why);
  skip(why);
}
