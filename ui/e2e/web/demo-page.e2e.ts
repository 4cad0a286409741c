import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchChromium } from '../helpers/chromium';

describe('the web demo in Chromium', () => {
  let page: Page;
  let close: () => Promise<void>;
  const errors: string[] = [];

  beforeAll(async () => {
    ({ page, close } = await launchChromium());
    page.on('pageerror', (error) => errors.push(String(error)));
  });
  afterAll(async () => close?.());

  it('boots without the desktop shell and without errors', async () => {
    await page.goto(inject('demoUrl'));
    await expect.poll(() => page.locator('main').getAttribute('data-runtime')).toBe('demo');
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
    expect(await page.locator('[data-testid="project-name"]').textContent()).toBe('Exemplo - Teste de áudio');
    expect(await page.locator('[data-testid="retry-example"]').count()).toBe(0);
    expect(errors).toEqual([]);
  });
});
