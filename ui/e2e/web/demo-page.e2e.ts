import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchChromium } from '../helpers/chromium';
import { EN } from '../../src/i18n/en-table';
import { PT_BR } from '../../src/i18n/pt-br-table';

describe('the web demo in Chromium', () => {
  let page: Page;
  let close: () => Promise<void>;
  const errors: string[] = [];
  const requests: string[] = [];

  beforeAll(async () => {
    ({ page, close } = await launchChromium());
    page.on('pageerror', (error) => errors.push(String(error)));
    page.on('request', (request) => requests.push(request.url()));
  });
  afterAll(async () => close?.());

  const cueNames = () => page.locator('.cue-item .cue-name').allTextContents();

  it('boots without the desktop shell and without errors, and a first visit opens the tour', async () => {
    await page.goto(inject('demoUrl'));
    await expect.poll(() => page.locator('.demo-banner').count()).toBe(1);
    expect(await page.locator('.topbar').count()).toBe(1);
    expect(await page.title()).toBe('Orvane');
    await expect.poll(() => page.locator('[data-tour-card]').count(), { timeout: 20_000 }).toBe(1);
    expect(await page.locator('.tour-progress').textContent()).toMatch(/1\D+10/);
    expect(errors).toEqual([]);
  });

  it('walks the tour with the keys, Space firing no cue, and Escape ends it for good', async () => {
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => page.locator('.tour-spotlight').count()).toBe(1);
    const ring = (await page.locator('.tour-spotlight').boundingBox())!;
    const library = (await page.locator('.library-panel').boundingBox())!;
    // Six pixels out, but never past the window's edge, where its 2 px ring still shows.
    expect(Math.round(ring.x)).toBe(Math.round(Math.max(2, library.x - 6)));
    await page.keyboard.press('Space');
    expect(await page.locator('.cue-item.playing').count()).toBe(0);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('[data-tour-card]').count()).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem('orvane.demo.ov_tour_seen_v1'))).toBe('skipped');
  });

  it('opens the example project served beside the page: ten ready tracks, ten cues, three loops', async () => {
    await expect.poll(() => page.locator('.cue-item').count(), { timeout: 20_000 }).toBe(10);
    await expect
      .poll(() => page.locator('.library-item .lib-dur').allTextContents(), { timeout: 20_000 })
      .toEqual(Array(10).fill(expect.stringMatching(/^\d+:\d\d$/)));
    expect(await page.locator('.cue-item .loop-chk input:checked').count()).toBe(3);
    expect(await page.locator('.project-name-input').inputValue()).toBe('Exemplo - Teste de áudio');
    expect(await page.locator('.library-example-failed').count()).toBe(0);
    expect(await page.locator('.library-desktop-only').count()).toBe(1);
    await expect.poll(() => page.locator('.cue-item .trim-slider').count()).toBe(10);
    expect(errors).toEqual([]);
  });

  it('runs the show from the keyboard while the status bar follows', async () => {
    const names = await cueNames();
    await page.locator('.cue-name').first().click();
    await expect.poll(() => page.locator('.cue-item.current .cue-name').textContent()).toBe(names[0]);
    await expect.poll(() => page.locator('.statusbar .status-current .status-name').textContent()).toBe(names[0]);
    expect(await page.locator('.statusbar .status-next .status-name').textContent()).toBe(names[1]);
    await page.keyboard.press('Space');
    await expect.poll(() => page.locator('.cue-item.playing .cue-name').textContent()).toBe(names[1]);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('.cue-item.paused').count()).toBe(1);
    await expect.poll(() => page.locator('.space-btn svg').count()).toBe(1);
    await page.keyboard.press('3');
    await expect.poll(() => page.locator('.cue-item.playing .cue-name').textContent()).toBe(names[2]);
    await page.keyboard.press('Shift+Space');
    await expect.poll(() => page.locator('.cue-item.playing .cue-name').textContent()).toBe(names[1]);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('.cue-item.playing, .cue-item.paused').count()).toBe(0);
  });

  it('reorders cues by dragging their handles and filters the library by name', async () => {
    const before = await cueNames();
    await page.locator('.cue-item .cue-handle').nth(0).dragTo(page.locator('.cue-item').nth(2));
    await expect.poll(cueNames).toEqual([before[1], before[2], before[0], ...before.slice(3)]);

    const first = (await page.locator('.library-item .lib-name').first().textContent())!;
    await page.locator('.library-search').fill(first.slice(0, 4).toUpperCase());
    const shown = await page.locator('.library-item .lib-name').allTextContents();
    expect(shown).toContain(first);
    expect(shown.length).toBeLessThan(10);
    await page.locator('.library-search').fill('zzzz-no-such-track');
    expect(await page.locator('.library-item').count()).toBe(0);
    await page.locator('.library-search').fill('');
    expect(errors).toEqual([]);
  });

  it('shows the page in its three font families, loaded from its own origin', async () => {
    await page.evaluate(() => document.fonts.ready);
    const loaded = await page.evaluate(() =>
      [...document.fonts].filter((face) => face.status === 'loaded').map((face) => `${face.family.replace(/"/g, '')} ${face.weight}`),
    );
    for (const family of ['Bricolage Grotesque', 'IBM Plex Sans']) expect(loaded.some((face) => face.startsWith(family))).toBe(true);
    // The monospace face is used by later screens; it loads as soon as text asks for it.
    expect(await page.evaluate(async () => (await document.fonts.load('12px "IBM Plex Mono"')).length)).toBeGreaterThan(0);
  });

  it('leaves the browser its own context menu', async () => {
    const prevented = await page.evaluate(() => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
      document.querySelector('.layout')!.dispatchEvent(event);
      return event.defaultPrevented;
    });
    expect(prevented).toBe(false);
    expect(await page.locator('.main-menu-popover').count()).toBe(0);
  });

  it("offers only the colour, Settings, Help and Guided tour in the main menu, and the demo's settings and help", async () => {
    const table = (await page.evaluate(() => navigator.language.toLowerCase().startsWith('pt'))) ? PT_BR : EN;
    await page.click('.topbar-actions .ov-btn');
    expect(await page.locator('.main-menu-popover > .btn').allTextContents()).toEqual([
      table['menu.settings'],
      table['menu.help'],
      table['menu.tour'],
    ]);
    await page.locator('.main-menu-popover > .btn').first().click();
    expect(await page.locator('.settings-popover .settings-actions .btn').count()).toBe(0);
    expect(await page.locator('.settings-popover .settings-desktop-only').count()).toBe(1);
    expect(await page.locator('.settings-popover .autosave-explanation').textContent()).toContain('demo');
    await page.selectOption('.language-setting select', 'en');
    expect(await page.locator('.settings-popover .fade-setting').first().textContent()).toContain('Crossfade time (ms)');

    await page.click('.topbar-actions .ov-btn');
    await page.locator('.main-menu-popover > .btn').nth(1).click();
    const links = page.locator('.help-popover a.help-github-link');
    expect(await links.evaluateAll((all) => all.map((a) => [new URL((a as HTMLAnchorElement).href).pathname, a.getAttribute('target'), a.getAttribute('rel')]))).toEqual([
      ['/en/', '_blank', 'noreferrer'],
      ['/en/license/', '_blank', 'noreferrer'],
    ]);
    expect(await page.locator('.help-popover .help-cache-info').count()).toBe(0);
    await page.mouse.click(5, 790);
    expect(await page.locator('.help-popover').count()).toBe(0);
  });

  it('sent no request to any other origin during the whole session', async () => {
    const origin = new URL(inject('demoUrl')).origin;
    const foreign = requests.filter((url) => !url.startsWith(origin) && !/^(blob|data):/.test(url));
    expect(foreign).toEqual([]);
    expect(requests.length).toBeGreaterThan(5);
    expect(errors).toEqual([]);
  });
});
