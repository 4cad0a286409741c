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

  it('boots without the desktop shell and without errors', async () => {
    await page.goto(inject('demoUrl'));
    await expect.poll(() => page.locator('.demo-banner').count()).toBe(1);
    expect(await page.locator('.topbar').count()).toBe(1);
    expect(await page.title()).toBe('Orvane');
    expect(errors).toEqual([]);
  });

  it('opens the example project served beside the page: ten ready tracks, ten cues, three loops', async () => {
    const cues = page.locator('[data-testid="cue-list"] li');
    await expect.poll(() => cues.count(), { timeout: 20_000 }).toBe(10);
    const library = page.locator('[data-testid="library"] li');
    await expect
      .poll(() => library.evaluateAll((items) => items.map((li) => (li as HTMLElement).dataset.status)), { timeout: 20_000 })
      .toEqual(Array(10).fill('ready'));
    const loops = await cues.evaluateAll((items) => items.filter((li) => (li as HTMLElement).dataset.loop === 'true').length);
    expect(loops).toBe(3);
    expect(await page.locator('.project-name-input').inputValue()).toBe('Exemplo - Teste de áudio');
    expect(await page.locator('[data-testid="retry-example"]').count()).toBe(0);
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

  it("offers only the colour, Settings and Help in the main menu, and the demo's settings and help", async () => {
    const table = (await page.evaluate(() => navigator.language.toLowerCase().startsWith('pt'))) ? PT_BR : EN;
    await page.click('.topbar-actions .ov-btn');
    expect(await page.locator('.main-menu-popover > .btn').allTextContents()).toEqual([table['menu.settings'], table['menu.help']]);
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
