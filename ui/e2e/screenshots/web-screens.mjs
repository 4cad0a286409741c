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

const states = {
  work: async () => {},
  'main-menu': async () => page.click('.topbar-actions .ov-btn'),
  settings: async () => {
    await page.click('.topbar-actions .ov-btn');
    await page.click('.main-menu-popover > .btn:nth-of-type(1)');
  },
  help: async () => {
    await page.click('.topbar-actions .ov-btn');
    await page.click('.main-menu-popover > .btn:nth-of-type(2)');
  },
  alert: async () => {
    await page.keyboard.press('Shift+Space');
    await page.evaluate(() => globalThis.__orvaneShotAlert?.());
  },
};

try {
  for (const width of [1280, 861, 860, 520]) {
    for (const [name, enter] of Object.entries(states)) {
      await page.setViewportSize({ width, height: 800 });
      await page.goto(url);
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
