import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { EN } from '../../src/i18n/en-table';
import type { SignupServer } from '../helpers/signup-server';
import { startSignupFixture, type SignupFixture } from './newsletter-harness/signup-fixture';

const DAY = 86_400_000;

// The invite in the real application root in Chromium: the web demo with its example
// project, given the newsletter the desktop gets.
describe('the newsletter invite', () => {
  let fixture: SignupFixture;
  let service: SignupServer;
  let page: Page;

  const modal = () => page.locator('#appModalMessage');
  const helpPanel = () => page.locator('.help-popover');
  const quiet = () => page.waitForTimeout(400);

  /** Starts the program with the invite due (first start four days ago) or not. */
  async function start({ due, gate = false }: { due: boolean; gate?: boolean }): Promise<void> {
    await page.goto(`${fixture.harnessUrl}index.html`);
    await page.evaluate((firstSeenAt) => {
      localStorage.clear();
      localStorage.setItem('orvane.demo.orvaneDesk.locale.v1', 'en');
      // The guided tour, which the invite waits for, was seen on an earlier visit.
      localStorage.setItem('orvane.demo.ov_tour_seen_v1', 'done');
      localStorage.setItem('ov_newsletter_v1', JSON.stringify({ firstSeenAt }));
    }, Date.now() - (due ? 4 : 1) * DAY);
    await reload(gate);
  }

  async function reload(gate = false): Promise<void> {
    const query = new URLSearchParams({ api: service.origin, ...(gate ? { gate: '1' } : {}) });
    await page.goto(`${fixture.harnessUrl}app.html?${query}`);
    await page.waitForFunction(() => window.appHarness !== undefined);
  }

  /** The example's ten cues are listed and decoded, so Space plays the first. */
  const exampleReady = () =>
    page.waitForFunction(
      () => window.appHarness.app.timeline.length === 10 && window.appHarness.app.library.every((item) => item.status === 'ready'),
      undefined,
      { timeout: 30_000 },
    );
  const settle = () => page.evaluate(() => window.appHarness.settle());
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('ov_newsletter_v1') ?? 'null'));

  async function openHelpFromMenu(): Promise<void> {
    await page.locator('.topbar-actions button').first().click();
    await page.locator('.main-menu-popover > .btn', { hasText: EN['menu.help'] }).click();
    await helpPanel().waitFor();
  }

  beforeAll(async () => {
    fixture = await startSignupFixture();
    ({ service, page } = fixture);
    // The example project is built on its first request; have that done before any timing.
    await fetch(`${fixture.harnessUrl}example-project.ove`).then((response) => response.arrayBuffer());
    // Chromium, Vite and openssl together can take a while on a loaded machine.
  }, 180_000);
  afterAll(async () => fixture?.stop());
  beforeEach(() => service.reset());

  it('asks nothing while a cue plays or is paused, and asks at once when the cue stops', async () => {
    await start({ due: true, gate: true });
    await exampleReady();
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.appHarness.app.playbackStatus.playing);
    await settle();
    await quiet();
    expect(await modal().count()).toBe(0);
    expect(await stored()).not.toHaveProperty('choice');

    // The first Escape pauses, which still counts as sounding; the second stops.
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.appHarness.app.playbackStatus.paused);
    await quiet();
    expect(await modal().count()).toBe(0);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !window.appHarness.app.playbackStatus.playing && !window.appHarness.app.playbackStatus.paused);
    await expect.poll(() => modal().textContent(), { timeout: 2000 }).toBe(EN['news.invite.message']);
    expect(await page.locator('.modal-actions .btn').allTextContents()).toEqual([EN['news.invite.later'], EN['news.invite.open']]);
    // Stored before any answer, so the invite never comes again whatever the operator says.
    expect((await stored()).choice).toBe('declined');
  });

  it('asks nothing while the help panel is open, until it is closed; "later" leaves it closed and the form still offered', async () => {
    await start({ due: true, gate: true });
    await exampleReady();
    await openHelpFromMenu();
    await settle();
    await quiet();
    expect(await modal().count()).toBe(0);

    await page.locator('main.layout').click({ position: { x: 5, y: 5 } });
    await helpPanel().waitFor({ state: 'detached' });
    await expect.poll(() => modal().textContent(), { timeout: 2000 }).toBe(EN['news.invite.message']);
    await page.locator('.modal-actions .btn', { hasText: EN['news.invite.later'] }).click();
    await quiet();
    expect(await helpPanel().count()).toBe(0);
    expect((await stored()).choice).toBe('declined');

    await openHelpFromMenu();
    expect(await page.locator('.help-newsletter-form').count()).toBe(1);
    await reload();
    await exampleReady();
    await quiet();
    expect(await modal().count()).toBe(0);
  });

  it('opens the help panel at the sign-up form on a yes; after a sign-up the done line shows at later starts', async () => {
    await start({ due: true });
    await expect.poll(() => modal().textContent(), { timeout: 30_000 }).toBe(EN['news.invite.message']);
    await page.locator('.modal-actions .btn.primary').click();
    await helpPanel().waitFor();
    await page.locator('input.help-newsletter-email').fill('ana@example.com');
    await page.locator('.help-newsletter-consent input').check();
    await page.locator('input.help-newsletter-email').press('Enter');
    await expect.poll(() => page.locator('.help-newsletter .help-section-status').textContent()).toBe(EN['news.done']);
    expect(JSON.parse(service.received[0]!.body)).toEqual({ apiVersion: 1, email: 'ana@example.com', locale: 'en', source: 'app' });
    expect((await stored()).choice).toBe('subscribed');

    await reload();
    await exampleReady();
    await openHelpFromMenu();
    expect(await page.locator('.help-newsletter .help-section-status').textContent()).toBe(EN['news.done']);
    expect(await page.locator('.help-newsletter-form').count()).toBe(0);
    expect(service.received).toHaveLength(1);
  });

  it('is not asked before three days have passed', async () => {
    await start({ due: false });
    await exampleReady();
    await quiet();
    expect(await modal().count()).toBe(0);
    expect(await stored()).not.toHaveProperty('choice');
  });
});
