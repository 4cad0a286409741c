import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { playwright } from '@vitest/browser-playwright';

const chromiumArgs = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--autoplay-policy=no-user-gesture-required',
];

const launchOptions = {
  executablePath: '/usr/bin/chromium',
  // Playwright gives each launch a fresh profile of its own under TMPDIR.
  args: chromiumArgs,
};

const LOCALE_TESTS = 'src/**/*.locale.browser.test.ts';
const TOUCH_TESTS = 'src/**/*.touch.browser.test.ts';

export default defineConfig({
  plugins: [svelte()],
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          include: ['src/**/*.test.ts'],
          exclude: ['src/**/*.browser.test.ts'],
          environment: 'happy-dom',
          setupFiles: ['src/test-setup.ts'],
          // Some tests start python3, unzip or zip; a loaded two-core machine can take seconds.
          testTimeout: 20_000,
        },
      },
      {
        extends: true,
        test: {
          name: 'browser',
          include: ['src/**/*.browser.test.ts'],
          browser: {
            enabled: true,
            headless: true,
            provider: playwright({ launchOptions }),
            instances: [
              { browser: 'chromium', exclude: [LOCALE_TESTS, TOUCH_TESTS] },
              // The same tests under each default locale the web view may have: number formats
              // follow it, not the application's language.
              ...['en-US', 'pt-BR'].map((locale) => ({
                browser: 'chromium' as const,
                name: `chromium-${locale}`,
                include: [LOCALE_TESTS],
                provider: playwright({ launchOptions, contextOptions: { locale } }),
                provide: { defaultLocale: locale },
              })),
              // A touch screen whose user prefers reduced motion.
              {
                browser: 'chromium',
                name: 'chromium-touch',
                include: [TOUCH_TESTS],
                provider: playwright({
                  launchOptions,
                  contextOptions: { hasTouch: true, isMobile: true, reducedMotion: 'reduce' },
                }),
              },
            ],
          },
        },
      },
    ],
  },
});
