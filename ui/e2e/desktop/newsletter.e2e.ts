import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';
import { SignupServer } from '../helpers/signup-server';
import { ensureSignupTestBuild, SIGNUP_TEST_ORIGIN, SIGNUP_TEST_PORT } from '../helpers/signup-test-build';
import { makeSignupTestCa, type SignupTestCa } from '../helpers/signup-test-ca';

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
    home = makeTestHome();
    home.env.GSETTINGS_BACKEND = 'memory';
    home.env.ORVANE_TEST_TLS_CERT_FILE = join(ca.dir, 'server.pem');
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
});
