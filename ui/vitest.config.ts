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
  // The plugin's defaults are ours; without this it says so once per project.
  plugins: [svelte({ configFile: false })],
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
  test: {
    // A passing test's console is noise; a failing one's is shown with its failure.
    silent: 'passed-only',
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
          // Real input goes through the browser's own pipeline, which a loaded machine slows down.
          testTimeout: 30_000,
          browser: {
            enabled: true,
            headless: true,
            instances: [
              // Pinned, so that number formats do not follow the machine's language.
              {
                browser: 'chromium',
                exclude: [TOUCH_TESTS],
                provider: playwright({ launchOptions, contextOptions: { locale: 'en-US' } }),
                provide: { defaultLocale: 'en-US' },
              },
              // A second device: a Brazilian Portuguese touch screen whose user prefers reduced
              // motion. Number formats follow the web view's locale, not the application's language.
              {
                browser: 'chromium',
                name: 'chromium-pt-BR-touch',
                include: [LOCALE_TESTS, TOUCH_TESTS],
                provider: playwright({
                  launchOptions,
                  contextOptions: { locale: 'pt-BR', hasTouch: true, isMobile: true, reducedMotion: 'reduce' },
                }),
                provide: { defaultLocale: 'pt-BR' },
              },
              // A web view whose locale writes numbers in digits of its own (Persian: "۱۲٫۰"), for
              // the fields that read back what they show.
              {
                browser: 'chromium',
                name: 'chromium-fa-IR',
                include: ['src/cues/time-fields.locale.browser.test.ts'],
                provider: playwright({ launchOptions, contextOptions: { locale: 'fa-IR' } }),
                provide: { defaultLocale: 'fa-IR' },
              },
            ],
          },
        },
      },
    ],
  },
});
