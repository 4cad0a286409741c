import { defineConfig } from 'vitest/config';

// End-to-end tests run in node and drive real browsers: Debian's Chromium for the
// web demo, the real desktop program through WebKitWebDriver.
export default defineConfig({
  test: {
    // A passing test's console is noise; a failing one's is shown with its failure.
    silent: 'passed-only',
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    projects: [
      {
        extends: true,
        test: { name: 'web', include: ['e2e/web/**/*.e2e.ts'], globalSetup: ['e2e/helpers/preview-server.ts'] },
      },
      {
        extends: true,
        // One program at a time: they share the single-instance claim of the test home.
        test: { name: 'desktop', include: ['e2e/desktop/**/*.e2e.ts'], fileParallelism: false },
      },
    ],
  },
});
