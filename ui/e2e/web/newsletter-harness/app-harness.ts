import '../../../src/kit/style.css';
import { mount } from 'svelte';
import { bootstrap } from '../../../src/composition/bootstrap';
import App from '../../../src/frame/App.svelte';
import { currentLocale } from '../../../src/i18n/locale-store.svelte';
import { NewsletterClient } from '../../../src/newsletter/newsletter-client';
import { NewsletterController } from '../../../src/newsletter/newsletter-controller.svelte';
import { NewsletterPreference } from '../../../src/newsletter/newsletter-preference';
import { UpdateViewModel } from '../../../src/updates/update-view-model.svelte';

// The whole web demo as the real bootstrap builds it, plus the newsletter that only the
// desktop gets: the real client, stored choice and controller, pointed at the test service.
// ?api=<base address>&now=<ms since the epoch>&gate=1
const query = new URLSearchParams(location.search);
const clock = { now: Number(query.get('now')) || Date.now() };
const newsletter = new NewsletterController(
  new NewsletterClient({ apiBaseUrl: query.get('api') ?? '', timeoutMs: Number(query.get('timeout')) || undefined }),
  new NewsletterPreference(),
  () => (currentLocale() === 'pt-BR' ? 'pt-BR' : 'en'),
  () => clock.now,
);

// With gate=1 the start-up stays unsettled until the test calls settle(): this stands in for
// the update view model, the one other service whose start the root waits on, so a test can
// have a cue sounding or a panel open by the time the invite may first be asked.
let settle: () => void = () => {};
const gate = new Promise<void>((resolve) => (settle = resolve));
const notConfigured = { kind: 'error', code: 'not_configured' } as const;
const updates = query.get('gate')
  ? new UpdateViewModel(
      {
        installSupport: () => gate.then(() => 'manual' as const),
        check: async () => notConfigured,
        download: async () => ({ ok: false, code: 'no_update' }),
        installAndRestart: async () => ({ ok: false, code: 'no_update' }),
      },
      { confirm: async () => false, prepare: async () => ({ ok: false, reason: 'busy' as const }), release: () => {} },
    )
  : null;

const booted = bootstrap({
  insideShell: () => false,
  mountRoot: (props) => mount(App, { target: document.getElementById('app')!, props: { ...props, newsletter, updates } }),
});

declare global {
  interface Window {
    appHarness: { app: typeof booted.app; newsletter: NewsletterController; settle: () => void };
  }
}
window.appHarness = { app: booted.app, newsletter, settle };
