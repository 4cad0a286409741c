// Saves PNG screenshots of the web demo's screens from Chromium at the widths the layout
// changes at, into ../screenshots/ (ignored by git). Run through `make screenshots`.
// Every state is reached through the page's own controls, with real mouse and key input.
import { chromium } from 'playwright-core';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const out = process.argv[2] ?? join(process.cwd(), '..', 'screenshots');
mkdirSync(out, { recursive: true });
const scratch = mkdtempSync(join(tmpdir(), 'orvane-shots-'));

// The example project with one track's audio taken out, so its cue opens with the audio missing.
const EXAMPLE = 'dist/example-project.ove';
const MISSING_TRACK = 'tracks/003.mp3';
const withoutTrack = join(scratch, 'example-missing.ove');
copyFileSync(EXAMPLE, withoutTrack);
execFileSync('zip', ['-q', '-d', withoutTrack, MISSING_TRACK]);
const exampleWithoutTrack = readFileSync(withoutTrack);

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

const context = await chromium.launchPersistentContext(join(scratch, 'profile'), {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--autoplay-policy=no-user-gesture-required'],
  viewport: { width: 1280, height: 800 },
});
const page = context.pages()[0] ?? (await context.newPage());
// The guided tour would open over every first visit; only the tour's own shots (#tour) show it.
await page.addInitScript(() => {
  const key = 'orvane.demo.ov_tour_seen_v1';
  if (location.hash === '#tour') localStorage.removeItem(key);
  else localStorage.setItem(key, 'done');
});

const rows = page.locator('.timeline-list > .cue-item');
const row = (index) => rows.nth(index);
// Loaded once every row with audio has its waveform.
const exampleLoaded = (withSliders = 10) =>
  page.waitForFunction(
    (count) =>
      document.querySelectorAll('.cue-item').length === 10 &&
      document.querySelectorAll('.cue-item .trim-slider canvas').length === count &&
      [...document.querySelectorAll('.library-item .lib-dur')].every((el) => /\d:\d\d/.test(el.textContent)),
    withSliders,
    { timeout: 20_000 },
  );
const statusIs = (cls) => page.waitForSelector(`.cue-item.${cls}`, { timeout: 5_000 });
const tagCue = async (index, colour) => {
  await row(index).locator('.cue-tag-btn').click();
  await page.locator('.cue-tag-popover .color-option').nth(colour).click();
};
const menuEntry = async (index) => {
  await page.click('.topbar-actions .ov-btn');
  await page.locator('.main-menu-popover > .btn').nth(index).click();
};
const centreOf = async (locator) => {
  const box = await locator.boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
};
const tourAt = async (step) => {
  await page.waitForSelector('[data-tour-card]');
  await exampleLoaded();
  for (let i = 0; i < step; i++) await page.keyboard.press('ArrowRight');
  // The spotlight moves over 0.15 s.
  await page.waitForTimeout(400);
};

// Each state starts from a fresh load of the demo; `hash` '#tour' lets the tour start.
const states = {
  work: { enter: () => exampleLoaded() },
  'main-menu': { enter: () => page.click('.topbar-actions .ov-btn') },
  settings: { enter: () => menuEntry(0) },
  help: { enter: () => menuEntry(1) },
  // Tagged rows 1 and 3; Space plays the first (tagged and playing), the pointer rests on row 2.
  'cue-tagged-playing': {
    status: true,
    enter: async () => {
      await exampleLoaded();
      await tagCue(0, 0);
      await tagCue(2, 4);
      await page.keyboard.press('Space');
      await statusIs('playing');
      await row(1).locator('.cue-name').hover();
    },
  },
  // An untagged row playing from a click on its name, beside a tagged one.
  'cue-playing': {
    enter: async () => {
      await exampleLoaded();
      await tagCue(0, 2);
      await row(1).locator('.cue-name').click();
      await statusIs('playing');
    },
  },
  'cue-paused': {
    status: true,
    enter: async () => {
      await exampleLoaded();
      await row(1).locator('.cue-name').click();
      await statusIs('playing');
      await page.waitForTimeout(600);
      await page.keyboard.press('Escape');
      await statusIs('paused');
    },
  },
  // The one-second knock has played to its end: the row stays current, at rest.
  'cue-current': {
    enter: async () => {
      await exampleLoaded();
      await row(3).locator('.cue-name').click();
      await statusIs('playing');
      await page.waitForSelector('.cue-item.current:not(.playing)', { timeout: 5_000 });
    },
  },
  'cue-missing': {
    status: true,
    route: true,
    enter: async () => {
      await exampleLoaded(9);
      // Opening tells of the missing track first.
      await page.waitForSelector('#appModalMessage');
      await page.screenshot({ path: join(out, `web-missing-alert-${page.viewportSize().width}.png`) });
      await page.locator('.modal-actions .btn.primary').click();
      await row(3).locator('.cue-index').click();
      await page.waitForSelector('.status-missing');
    },
  },
  // A real drag of row 1's handle, held over row 3: row 1 fades, row 3 opens its landing space.
  'cue-dragging': {
    enter: async () => {
      await exampleLoaded();
      // In one column the list sits below the library: bring its top into view first.
      await row(0).evaluate((el) => el.scrollIntoView({ block: 'start' }));
      const from = await centreOf(row(0).locator('.cue-handle'));
      const to = await centreOf(row(2).locator('.cue-name'));
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x, from.y + 20, { steps: 4 });
      await page.mouse.move(to.x, to.y, { steps: 12 });
      await page.waitForSelector('.cue-item.drag-over');
      // The landing space opens over 0.15 s.
      await page.waitForTimeout(300);
    },
    leave: () => page.mouse.up(),
  },
  // Text selected in row 1's note, dragged over row 3 and held there: a text drag, no row moves.
  'cue-note-drag': {
    enter: async () => {
      await exampleLoaded();
      await row(0).evaluate((el) => el.scrollIntoView({ block: 'start' }));
      await row(0).locator('.cue-icon-btn').nth(0).click();
      const note = row(0).locator('.cue-note-input');
      await note.fill('Entra com a luz');
      await note.evaluate((el) => el.select());
      const box = await note.boundingBox();
      const to = await centreOf(row(2).locator('.cue-name'));
      await page.mouse.move(box.x + 14, box.y + 10);
      await page.mouse.down();
      await page.mouse.move(box.x + 30, box.y + 20, { steps: 4 });
      await page.mouse.move(to.x, to.y, { steps: 12 });
      await page.waitForTimeout(300);
    },
    leave: () => page.mouse.up(),
  },
  'cue-effects': {
    enter: async () => {
      await exampleLoaded();
      const first = row(0);
      await first.locator('.cue-icon-btn').nth(1).click();
      await first.locator('.fx-chip').nth(0).click();
      await first.locator('.fx-chip').nth(1).click();
      await first.locator('.cue-icon-btn').nth(0).click();
      await first.locator('.cue-note-input').fill('Entra com a luz');
      // The note is kept when its field loses the focus.
      await first.locator('.cue-note-input').blur();
      await first.locator('.fx-params').nth(1).hover();
    },
  },
  'cue-tag-popover': {
    enter: async () => {
      await exampleLoaded();
      await tagCue(1, 3);
      await row(1).locator('.cue-tag-btn').click();
      await page.waitForSelector('.cue-tag-popover');
    },
  },
  'library-preview': {
    enter: async () => {
      await exampleLoaded();
      await page.locator('.library-item .preview-btn').nth(1).click();
      await page.waitForSelector('.lib-preview-progress');
      await page.waitForTimeout(1500);
    },
  },
  'tour-trim': { hash: '#tour', enter: () => tourAt(5) },
  'tour-transport': { hash: '#tour', enter: () => tourAt(7) },
  alert: {
    enter: async () => {
      await exampleLoaded();
      await row(0).locator('.cue-remove').click();
      await page.waitForSelector('#appModalMessage');
    },
  },
};

// SHOTS="cue-dragging,tour-trim" takes only those.
const only = process.env.SHOTS ? new Set(process.env.SHOTS.split(',')) : null;

try {
  for (const width of [1280, 861, 860, 520]) {
    for (const [name, state] of Object.entries(states)) {
      if (only && !only.has(name)) continue;
      await page.unrouteAll();
      if (state.route) await page.route('**/example-project.ove', (route) => route.fulfill({ body: exampleWithoutTrack, contentType: 'application/zip' }));
      await page.setViewportSize({ width, height: 800 });
      // A change of the hash alone would not load the page again.
      await page.goto('about:blank');
      await page.goto(url + (state.hash ?? ''));
      await page.waitForSelector('.topbar');
      await page.waitForFunction(() => document.fonts.status === 'loaded');
      await state.enter();
      await page.waitForTimeout(150);
      await page.screenshot({ path: join(out, `web-${name}-${width}.png`) });
      // In one column the status bar sits at the end of the page: a second shot shows it.
      if (state.status && width <= 860) {
        await page.locator('.statusbar').evaluate((el) => el.scrollIntoView({ block: 'end' }));
        await page.waitForTimeout(100);
        await page.screenshot({ path: join(out, `web-${name}-status-${width}.png`) });
      }
      await state.leave?.();
    }
  }
  console.log(`screenshots in ${out}`);
} finally {
  await context.close();
  rmSync(scratch, { recursive: true, force: true });
  server.kill('SIGTERM');
}
