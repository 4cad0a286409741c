// Saves PNG screenshots of the web demo's screens from Chromium at the widths the layout
// changes at, into ../screenshots/ (ignored by git). Run through `make screenshots`.
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const out = process.argv[2] ?? join(process.cwd(), '..', 'screenshots');
mkdirSync(out, { recursive: true });

const port = await new Promise((resolve) => {
  const probe = createServer().listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => resolve(port));
  });
});
const server = spawn(process.execPath, ['node_modules/vite/bin/vite.js', 'preview', '--host', '127.0.0.1', '--port', String(port), '--strictPort'], {
  stdio: ['ignore', 'ignore', 'inherit'],
});
server.on('exit', (code) => console.error(`preview server ended (${code})`));
const url = `http://127.0.0.1:${port}/`;
for (let i = 0; i < 600; i++) {
  try {
    if ((await fetch(url)).ok) break;
  } catch {
    await new Promise((r) => setTimeout(r, 100));
  }
}

const profile = mkdtempSync(join(tmpdir(), 'orvane-shots-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--autoplay-policy=no-user-gesture-required'],
  viewport: { width: 1280, height: 800 },
});
const page = context.pages()[0] ?? (await context.newPage());
// The guided tour counts as seen, except for its own shot.
await page.addInitScript(() => {
  if (!location.search.includes('tour')) localStorage.setItem('orvane.demo.ov_tour_seen_v1', 'done');
  else localStorage.removeItem('orvane.demo.ov_tour_seen_v1');
});
// The tour would open over every first visit; only its own shot (#tour) shows it.
await page.addInitScript(() => {
  const key = 'orvane.demo.ov_tour_seen_v1';
  if (location.hash === '#tour') localStorage.removeItem(key);
  else localStorage.setItem(key, 'done');
});

const exampleLoaded = () =>
  page.waitForFunction(() => document.querySelectorAll('.cue-item .trim-slider').length === 10, null, { timeout: 20_000 });
const tagCue = async (index, colour) => {
  await page.locator('.cue-item .cue-tag-btn').nth(index).click();
  await page.locator('.cue-tag-popover .color-option').nth(colour).click();
};

const states = {
  work: async () => {},
  tour: async () => page.waitForSelector('.tour-card'),
  'main-menu': async () => page.click('.topbar-actions .ov-btn'),
  settings: async () => {
    await page.click('.topbar-actions .ov-btn');
    await page.click('.main-menu-popover > .btn:nth-of-type(1)');
  },
  help: async () => {
    await page.click('.topbar-actions .ov-btn');
    await page.click('.main-menu-popover > .btn:nth-of-type(2)');
  },
  'cue-rows': async () => {
    await exampleLoaded();
    await tagCue(0, 0);
    await tagCue(2, 4);
    await page.locator('.cue-item .cue-name').nth(2).click();
    await page.locator('.cue-item .cue-name').nth(1).hover();
  },
  'cue-paused': async () => {
    await exampleLoaded();
    await page.locator('.cue-item .cue-name').nth(1).click();
    await page.keyboard.press('Escape');
  },
  'cue-dragging': async () => {
    await exampleLoaded();
    await page.evaluate(() => {
      const rows = [...document.querySelectorAll('.cue-item')];
      const data = new DataTransfer();
      rows[0].dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: data }));
      const box = rows[2].getBoundingClientRect();
      document.querySelector('.timeline-list').dispatchEvent(
        new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data, clientY: box.top + box.height / 2 }),
      );
    });
    await page.waitForTimeout(200);
  },
  'cue-effects': async () => {
    await exampleLoaded();
    const row = page.locator('.cue-item').nth(0);
    await row.locator('.cue-icon-btn').nth(1).click();
    await row.locator('.fx-chip').nth(0).click();
    await row.locator('.fx-chip').nth(1).click();
    await row.locator('.cue-icon-btn').nth(0).click();
    await row.locator('.cue-note-input').fill('Entra com a luz');
  },
  'cue-tag-popover': async () => {
    await exampleLoaded();
    await page.locator('.cue-item .cue-tag-btn').nth(1).click();
  },
  'library-preview': async () => {
    await exampleLoaded();
    await page.locator('.library-item .preview-btn').nth(1).click();
    await page.waitForTimeout(1200);
  },
  tour: async () => {
    // A hash change alone does not load the page again.
    await page.goto(`${url}#tour`);
    await page.reload();
    await page.waitForSelector('[data-tour-card]');
    await exampleLoaded();
    for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowRight');
    await page.waitForTimeout(300);
  },
  alert: async () => {
    await page.waitForSelector('.cue-remove');
    await page.locator('.cue-remove').first().click();
    await page.waitForSelector('#appModalMessage');
  },
};

try {
  for (const width of [1280, 861, 860, 520]) {
    for (const [name, enter] of Object.entries(states)) {
      await page.setViewportSize({ width, height: 800 });
      await page.goto(name === 'tour' ? `${url}?tour` : url);
      await page.waitForSelector('.topbar');
      await page.waitForFunction(() => document.fonts.status === 'loaded');
      await enter();
      await page.waitForTimeout(150);
      await page.screenshot({ path: join(out, `web-${name}-${width}.png`) });
    }
  }
  console.log(`screenshots in ${out}`);
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
  server.kill('SIGTERM');
}
