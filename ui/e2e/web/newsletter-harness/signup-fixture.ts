import type { Page } from 'playwright-core';
import { launchChromiumTrusting } from '../../helpers/signup-chromium';
import { SignupServer } from '../../helpers/signup-server';
import { makeSignupTestCa } from '../../helpers/signup-test-ca';
import { startHarnessServer } from './harness-server';

export interface SignupFixture {
  /** The HTTPS sign-up service on loopback, with a certificate of a throw-away authority. */
  service: SignupServer;
  /** The address the harness pages are served under, ending in "/". */
  harnessUrl: string;
  /** A Chromium page that trusts that authority and nothing else untrusted. */
  page: Page;
  stop(): Promise<void>;
}

/** Everything the newsletter's browser tests stand on, started together and stopped together. */
export async function startSignupFixture(): Promise<SignupFixture> {
  const ca = makeSignupTestCa();
  const service = await SignupServer.start(ca);
  const harness = await startHarnessServer();
  const chromium = await launchChromiumTrusting(ca);
  return {
    service,
    harnessUrl: harness.url,
    page: chromium.page,
    stop: async () => {
      await chromium.close();
      await harness.stop();
      await service.stop();
      ca.remove();
    },
  };
}
