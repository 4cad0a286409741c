import { describe, expect, it } from 'vitest';
import { UseCaseFactory } from '../model/use-case-factory';
import { NewsletterClient } from '../newsletter/newsletter-client';
import { BrowserServices } from './browser-services';
import { DesktopServices } from './desktop-services';
import { SIGNUP_BASE_URL } from './signup-base-url';

describe('the sign-up client of the composition roots', () => {
  const useCases = new UseCaseFactory();

  it('is made on the desktop under the build’s sign-up address, with the client’s time-out, reporting into the root’s log', () => {
    const root = new DesktopServices(useCases, undefined, undefined, 'https://signup.test/');
    const client = root.createNewsletter();
    expect(client).toBeInstanceOf(NewsletterClient);
    expect(client).toMatchObject({ apiBaseUrl: 'https://signup.test', timeoutMs: 10_000 });
    expect(root.createNewsletter()).not.toBe(client);
    expect(root.logger).toBe(root.createLogger());
  });

  it('is not made where the build names no sign-up address, which is the default, nor in a browser', () => {
    expect(SIGNUP_BASE_URL).toBe('');
    expect(new DesktopServices(useCases).createNewsletter()).toBeNull();
    expect(new BrowserServices(useCases, { volatile: true }).createNewsletter()).toBeNull();
    expect(new BrowserServices(useCases).createNewsletter()).toBeNull();
  });
});
