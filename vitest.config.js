import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'happy-dom',
    include: ['tests/ui/**/*.test.js'],
    globalSetup: ['tests/ui/global-setup.js'],
  },
});
