import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { EN } from '../../src/i18n/en-table';
import { PT_BR } from '../../src/i18n/pt-br-table';
import { DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';
import { SignupServer } from '../helpers/signup-server';
import { ensureSignupTestBuild, SIGNUP_TEST_ORIGIN, SIGNUP_TEST_PORT } from '../helpers/signup-test-build';
import { makeSignupTestCa, type SignupTestCa } from '../helpers/signup-test-ca';
import { $, click, controls, createProject, fill, menuEntry, pageUp, text } from './screens';

// The real program built with the loopback test service as its sign-up address.
describe('the newsletter in the desktop program', () => {
  let binary: string;
  let ca: SignupTestCa;
  let service: SignupServer;
  let elsewhere: SignupServer;
  let home: TestHome;
  let session: DesktopSession | undefined;

  beforeAll(async () => {
    binary = ensureSignupTestBuild();
    ca = makeSignupTestCa();
    service = await SignupServer.start(ca, SIGNUP_TEST_PORT);
    // Same certificate, another port: only the page's policy can keep a request from it.
    elsewhere = await SignupServer.start(ca);
    home = freshHome();
  }, 600_000);
  afterAll(async () => {
    await session?.quit();
    await service?.stop();
    await elsewhere?.stop();
    home?.remove();
    ca?.remove();
  });
  beforeEach(() => {
    service.reset();
    elsewhere.reset();
  });

  const post = (origin: string) =>
    session!.evaluate<string>(`fetch(${JSON.stringify(origin + '/v1/newsletter/subscribe')}, {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: '{}' }).then((r) => String(r.status), (e) => e.name)`);

  function freshHome(): TestHome {
    const fresh = makeTestHome();
    fresh.env.GSETTINGS_BACKEND = 'memory';
    fresh.env.ORVANE_TEST_TLS_CERT_FILE = join(ca.dir, 'server.pem');
    return fresh;
  }

  /** A first start of the program for the operator: nothing stored yet. */
  async function moveHome(): Promise<void> {
    await session?.quit();
    session = undefined;
    home.remove();
    home = freshHome();
  }

  async function restart(env: NodeJS.ProcessEnv = home.env): Promise<DesktopSession> {
    await session?.quit();
    session = await DesktopSession.start({ ...home, env }, [], binary);
    return session;
  }

  it('without the test certificate named, refuses the test service like any untrusted one', async () => {
    const { ORVANE_TEST_TLS_CERT_FILE: _, ...untrusting } = home.env;
    await restart(untrusting);
    expect(await post(SIGNUP_TEST_ORIGIN)).toBe('TypeError');
    expect(service.received).toEqual([]);
  });

  it('lets the page reach the sign-up origin and no other', async () => {
    await restart();
    expect(await post(SIGNUP_TEST_ORIGIN)).toBe('201');
    expect(await post(elsewhere.origin)).toBe('TypeError');
    expect(service.received).toHaveLength(1);
    expect(elsewhere.received).toEqual([]);
    expect(elsewhere.preflights).toEqual([]);
  });
  const stored = () => session!.execute<string | null>(`return localStorage.getItem('ov_newsletter_v1')`);
  const done = $('.help-newsletter .help-section-status');

  it('signs up from the help panel through the page policy; the choice survives a restart', async () => {
    await moveHome();
    await restart();
    await pageUp(session!);
    const firstSeenAt = JSON.parse((await stored())!).firstSeenAt as number;
    expect(Math.abs(Date.now() - firstSeenAt)).toBeLessThan(60_000);
    await createProject(session!, home, 'Sign-up', join(home.root, 'signup.ovp'));
    await session!.waitFor(controls.workScreen);
    await menuEntry(session!, 3);
    await fill(session!, $('input.help-newsletter-email'), '  ana.operator@example.com ');
    await click(session!, $('.help-newsletter-consent input[type="checkbox"]'));
    await click(session!, $('.help-newsletter-form button[type="submit"]'));
    await session!.waitFor(done);
    expect([EN['news.done'], PT_BR['news.done']]).toContain(await text(session!, done));

    expect(service.received).toHaveLength(1);
    const [request] = service.received;
    expect(request).toMatchObject({ method: 'POST', path: '/v1/newsletter/subscribe' });
    expect(request!.headers['content-type']).toBe('application/json');
    expect(request!.headers.origin).toBe('orvane://app');
    const body = JSON.parse(request!.body);
    expect(body).toEqual({ apiVersion: 1, email: 'ana.operator@example.com', locale: body.locale, source: 'app' });
    expect(['en', 'pt-BR']).toContain(body.locale);
    const log = readFileSync(join(home.dataDir, 'logs/app.log'), 'utf8');
    expect(log).toContain('Inscrição na newsletter concluída');
    expect(log).not.toContain('ana.operator');

    await restart();
    await pageUp(session!);
    expect(JSON.parse((await stored())!)).toEqual({ firstSeenAt, choice: 'subscribed' });
    await createProject(session!, home, 'Again', join(home.root, 'again.ovp'));
    await session!.waitFor(controls.workScreen);
    await menuEntry(session!, 3);
    await session!.waitFor(done);
    expect(await session!.execute<number>(`return document.querySelectorAll('.help-newsletter-form').length`)).toBe(0);
    expect(service.received).toHaveLength(1);
  });

  it('brings the invite over the start screen at the first start three days after the first, and never again', async () => {
    await moveHome();
    await restart();
    await pageUp(session!);
    const first = JSON.parse((await stored())!);
    await session!.execute(`localStorage.setItem('ov_newsletter_v1', arguments[0])`, JSON.stringify({ firstSeenAt: first.firstSeenAt - 72 * 3_600_000 }));

    await restart();
    await session!.waitFor(controls.modalMessage);
    expect([EN['news.invite.message'], PT_BR['news.invite.message']]).toContain(await text(session!, controls.modalMessage));
    expect(await session!.execute<boolean>(`return !!${controls.startScreen}`)).toBe(true);
    expect(JSON.parse((await stored())!).choice).toBe('declined');
    await click(session!, $('.modal-actions .btn:not(.primary)'));

    await restart();
    await pageUp(session!);
    await new Promise((r) => setTimeout(r, 500));
    expect(await session!.execute<boolean>(`return !!${controls.modalMessage}`)).toBe(false);
    expect(service.received).toEqual([]);
  });
});
