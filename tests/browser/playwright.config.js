// Browser tests of the page toolkit and the stage renderer, in Debian's Chromium.
import { defineConfig } from '@playwright/test';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));
const PORT = Number(process.env.CW_UI_PORT || 4517);

export default defineConfig({
  testDir: '.',
  testMatch: '**/*.test.js',
  fullyParallel: false,
  workers: 1,
  retries: 0,
  reporter: [['list']],
  outputDir: `${root}/test-results/browser`,
  use: {
    baseURL: `http://127.0.0.1:${PORT}`,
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
  webServer: {
    // The fonts and icons come out of node_modules first, then the static server starts.
    command: `node ${root}/scripts/copy-ui-assets && node ${root}/tests/browser/server.js ${PORT}`,
    url: `http://127.0.0.1:${PORT}/dev/harness.html`,
    reuseExistingServer: false,
    timeout: 30000,
  },
});
