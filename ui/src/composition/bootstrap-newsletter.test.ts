import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLocale, setLocaleStoragePrefix } from '../i18n/locale-store.svelte';
import { NewsletterClient } from '../newsletter/newsletter-client';
import { NewsletterController } from '../newsletter/newsletter-controller.svelte';
import { bootstrap, type RootProps } from './bootstrap';

// A desktop build that names a sign-up address.
vi.mock('./signup-base-url', () => ({ SIGNUP_BASE_URL: 'https://signup.test' }));

afterEach(() => {
  localStorage.clear();
  setLocaleStoragePrefix('');
});

describe('the bootstrap of a build with a sign-up address', () => {
  it('gives the desktop root a newsletter controller over the client, whose language follows the interface', () => {
    const mounted: RootProps[] = [];
    const booted = bootstrap({ insideShell: () => true, mountRoot: (props) => mounted.push(props) });
    const newsletter = mounted[0]!.newsletter!;
    expect(newsletter).toBeInstanceOf(NewsletterController);
    expect(booted.newsletter).toBe(newsletter);
    expect(newsletter.port).toBeInstanceOf(NewsletterClient);
    expect((newsletter.port as NewsletterClient).apiBaseUrl).toBe('https://signup.test');
    expect(newsletter.preference.key).toBe('ov_newsletter_v1');
    setLocale('en');
    expect(newsletter.locale()).toBe('en');
    setLocale('pt-BR');
    expect(newsletter.locale()).toBe('pt-BR');
  });

  it('still gives the web demo none', () => {
    const mounted: RootProps[] = [];
    expect(bootstrap({ insideShell: () => false, mountRoot: (props) => mounted.push(props) }).newsletter).toBeNull();
    expect(mounted[0]!.newsletter).toBeNull();
  });
});
