import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { EN } from '../../src/i18n/en-table';
import { PT_BR } from '../../src/i18n/pt-br-table';
import type { SignupServer } from '../helpers/signup-server';
import { startSignupFixture, type SignupFixture } from './newsletter-harness/signup-fixture';

const HOUR = 3_600_000;
const T0 = Date.UTC(2026, 5, 1, 18, 0);

// The help panel's sign-up form and the stored choice in Chromium, over the real client and a
// real HTTPS sign-up service on loopback.
describe('the newsletter sign-up form', () => {
  let fixture: SignupFixture;
  let service: SignupServer;
  let page: Page;

  const field = () => page.locator('input.help-newsletter-email');
  const consent = () => page.locator('.help-newsletter-consent input[type="checkbox"]');
  const button = () => page.locator('.help-newsletter-form button[type="submit"]');
  const errorLine = () => page.locator('.help-section-error[role="alert"]');

  async function open(query: Record<string, string | number>): Promise<void> {
    const search = new URLSearchParams({ api: service.origin, locale: 'en', ...Object.fromEntries(Object.entries(query).map(([k, v]) => [k, String(v)])) });
    await page.goto(`${fixture.harnessUrl}?${search}`);
    await page.locator('.help-newsletter').waitFor();
  }
  const stored = () => page.evaluate(() => localStorage.getItem('ov_newsletter_v1'));

  beforeAll(async () => {
    fixture = await startSignupFixture();
    ({ service, page } = fixture);
    await page.goto(fixture.harnessUrl);
    // Chromium, Vite and openssl together can take a while on a loaded machine.
  }, 180_000);
  afterAll(async () => fixture?.stop());
  beforeEach(async () => {
    service.reset();
    await page.evaluate(() => localStorage.clear());
  });

  it('sends nothing at all while the consent box is not ticked, not even on Enter', async () => {
    await open({ now: T0 });
    expect(await page.locator('.help-newsletter .help-section-title').textContent()).toBe(EN['news.title']);
    expect(await page.locator('.help-newsletter p.hint').textContent()).toBe(EN['news.description']);
    expect(await field().getAttribute('autocomplete')).toBe('email');
    expect(await field().getAttribute('spellcheck')).toBe('false');
    expect(await field().getAttribute('placeholder')).toBe(EN['news.emailPlaceholder']);
    expect(await field().getAttribute('aria-label')).toBe(EN['news.emailLabel']);
    await field().fill('ana@example.com');
    expect(await button().isDisabled()).toBe(true);
    await field().press('Enter');
    await page.evaluate(() => window.newsletterHarness.newsletter.subscribe('ana@example.com', false));
    await page.waitForTimeout(300);
    expect(await errorLine().textContent()).toBe(EN['news.error.invalid_email']);
    expect(service.received).toEqual([]);
    expect(service.preflights).toEqual([]);
    expect(page.url()).toContain('now=');
  });

  it('locks the form while a request runs, then shows a time-out as a network failure and keeps what was typed', async () => {
    service.answers = ['hang'];
    await open({ now: T0, timeout: 2500 });
    await field().fill('  ana@example.com ');
    await consent().check();
    await button().click();
    await expect.poll(() => button().textContent()).toBe(EN['news.submitting']);
    expect([await field().isDisabled(), await consent().isDisabled(), await button().isDisabled()]).toEqual([true, true, true]);
    expect(await errorLine().count()).toBe(0);
    await expect.poll(() => errorLine().textContent(), { timeout: 5000 }).toBe(EN['news.error.network']);
    expect(await button().textContent()).toBe(EN['news.submit']);
    expect([await field().isDisabled(), await consent().isDisabled(), await button().isDisabled()]).toEqual([false, false, false]);
    expect(await field().inputValue()).toBe('ana@example.com');
    expect(await consent().isChecked()).toBe(true);
    expect(service.received).toHaveLength(1);
    expect(JSON.parse(service.received[0]!.body).email).toBe('ana@example.com');
  });

  it('shows each refusal in words, keeps the form across closing the panel, and clears the error as a new request starts', async () => {
    service.answers = [429, 500, 'hang'];
    await open({ now: T0, timeout: 60_000 });
    await field().fill('ana@example');
    await consent().check();
    await field().press('Enter');
    await expect.poll(() => errorLine().textContent()).toBe(EN['news.error.invalid_email']);
    expect(service.received).toEqual([]);

    await field().fill('ana@example.com');
    await field().press('Enter');
    await expect.poll(() => errorLine().textContent()).toBe(EN['news.error.rate_limited']);
    await page.click('.toggle-help');
    await page.click('.toggle-help');
    expect(await field().inputValue()).toBe('ana@example.com');
    expect(await consent().isChecked()).toBe(true);
    await button().click();
    await expect.poll(() => errorLine().textContent()).toBe(EN['news.error.unavailable']);
    await button().click();
    await expect.poll(() => button().textContent()).toBe(EN['news.submitting']);
    expect(await errorLine().count()).toBe(0);
    expect(service.received).toHaveLength(3);
  });

  it('gives way to the done line after a sign-up, in the language of the interface, also at later starts', async () => {
    await open({ now: T0, locale: 'pt-BR' });
    await field().fill('bia@example.com');
    await consent().check();
    await button().click();
    await expect.poll(() => page.locator('.help-newsletter .help-section-status').textContent()).toBe(PT_BR['news.done']);
    expect(await page.locator('.help-newsletter-form').count()).toBe(0);
    expect(JSON.parse(service.received[0]!.body).locale).toBe('pt-BR');
    expect(JSON.parse((await stored())!)).toEqual({ firstSeenAt: T0, choice: 'subscribed' });

    await open({ now: T0 + 200 * HOUR });
    expect(await page.locator('.help-newsletter .help-section-status').textContent()).toBe(EN['news.done']);
    expect(await page.locator('main').getAttribute('data-invite-pending')).toBe('false');
    expect(service.received).toHaveLength(1);
  });

  it('makes the invite due at the first start 72 hours after the first one, by the injected clock', async () => {
    const pending = () => page.locator('main').getAttribute('data-invite-pending');
    await open({ now: T0 });
    expect(await pending()).toBe('false');
    expect(JSON.parse((await stored())!)).toEqual({ firstSeenAt: T0 });
    await open({ now: T0 + 71 * HOUR + 59 * 60_000 });
    expect(await pending()).toBe('false');
    await open({ now: T0 + 72 * HOUR });
    expect(await pending()).toBe('true');
    expect(JSON.parse((await stored())!)).toEqual({ firstSeenAt: T0 });
  });
});
