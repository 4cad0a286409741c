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
});
