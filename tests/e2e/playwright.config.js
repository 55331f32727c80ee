// End-to-end tests: the real program in its browser shell (candlewick --serve), driven by
// Debian's Chromium. Every test starts its own program on a free port with a fresh data
// folder (see fixtures.js).
import { defineConfig } from '@playwright/test';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));

export default defineConfig({
  testDir: '.',
  testMatch: '**/*.test.js',
  fullyParallel: true,
  workers: 2,
  retries: 0,
  // Generous: every test starts its own program, and on a busy shared machine that alone
  // can take seconds. A limit, never a measurement.
  timeout: 60000,
  reporter: [['list']],
  outputDir: `${root}/test-results/e2e`,
  globalSetup: './global-setup.js',
  use: {
    viewport: { width: 1280, height: 800 },
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--headless',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
});
