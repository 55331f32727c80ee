// The page tests in WebKitGTK, the engine the desktop program draws with: Vitest drives
// MiniBrowser through WebKitWebDriver under an Xvfb of its own (see global-setup.js).
import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));

export default defineConfig({
  root,
  test: {
    environment: 'node',
    include: ['tests/webkit/**/*.test.js'],
    globalSetup: ['tests/webkit/global-setup.js'],
    // One browser at a time: the machine is small and the engine busy enough.
    fileParallelism: false,
    testTimeout: 60000,
    hookTimeout: 60000,
    expect: { poll: { timeout: 5000, interval: 50 } },
  },
});
