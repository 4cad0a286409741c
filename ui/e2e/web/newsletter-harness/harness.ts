import { mount } from 'svelte';
import { setLocale } from '../../../src/i18n/locale-store.svelte';
import { currentLocale } from '../../../src/i18n/locale-store.svelte';
import { NewsletterClient } from '../../../src/newsletter/newsletter-client';
import { NewsletterController } from '../../../src/newsletter/newsletter-controller.svelte';
import { NewsletterPreference } from '../../../src/newsletter/newsletter-preference';
import SectionHarness from './SectionHarness.svelte';

// The page under test: the real client, stored choice and controller, set up from the query.
// ?api=<base address>&timeout=<ms>&now=<ms since the epoch>&locale=<en|pt-BR>
const query = new URLSearchParams(location.search);
const locale = query.get('locale');
if (locale === 'en' || locale === 'pt-BR') setLocale(locale);
const clock = { now: Number(query.get('now')) || Date.now() };

const client = new NewsletterClient({
  apiBaseUrl: query.get('api') ?? '',
  timeoutMs: Number(query.get('timeout')) || undefined,
});
const newsletter = new NewsletterController(
  client,
  new NewsletterPreference(),
  () => (currentLocale() === 'pt-BR' ? 'pt-BR' : 'en'),
  () => clock.now,
);
newsletter.init();

mount(SectionHarness, { target: document.getElementById('app')!, props: { newsletter } });

declare global {
  interface Window {
    newsletterHarness: { client: NewsletterClient; newsletter: NewsletterController; clock: { now: number } };
  }
}
window.newsletterHarness = { client, newsletter, clock };
