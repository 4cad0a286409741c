import { flushSync } from 'svelte';
import { DialogService } from '../../controller/dialog-service.svelte';
import type { BusyProgress } from '../../controller/busy-progress';
import { IDLE_STATUS, type PlaybackStatus } from '../../model/playback-status';
import { NewsletterController } from '../newsletter-controller.svelte';
import { NewsletterInvite, type NewsletterInviteHost } from '../newsletter-invite';
import { NewsletterPreference } from '../newsletter-preference';
import { MemoryStorage } from './memory-storage';

/** The controller fields the invite reads, observable, over the real modal service. */
export class InviteHost implements NewsletterInviteHost {
  readonly dialogs = new DialogService();
  newProjectModalOpen = $state(false);
  busyProgress = $state.raw<BusyProgress | null>(null);
  mainMenuOpen = $state(false);
  settingsOpen = $state(false);
  helpOpen = $state(false);
  playbackStatus = $state.raw<PlaybackStatus>(IDLE_STATUS);
  previewPlaying = $state(false);

  get appModal() {
    return this.dialogs.current;
  }

  askConfirm(message: string, confirmLabel?: string | null, cancelLabel?: string | null): Promise<boolean> {
    return this.dialogs.confirm(message, confirmLabel, cancelLabel);
  }
}

/** The invite run from an effect, as the application root runs it, with the invite due. */
export function inviteRig() {
  const host = new InviteHost();
  const tour = $state({ active: false });
  const root = $state({ ready: false });
  const storage = new MemoryStorage();
  storage.setItem('ov_newsletter_v1', JSON.stringify({ firstSeenAt: 0 }));
  const preference = new NewsletterPreference(() => storage);
  const newsletter = new NewsletterController({ subscribe: async () => ({ ok: true }) }, preference, () => 'en', () => 4 * 86_400_000);
  newsletter.init();
  const invite = new NewsletterInvite({ app: host, tour, newsletter, ready: () => root.ready });
  let runs = 0;
  const stop = $effect.root(() => {
    $effect(() => {
      runs++;
      invite.evaluate();
    });
  });
  flushSync();
  return {
    host,
    tour,
    root,
    newsletter,
    preference,
    runs: () => runs,
    /** Applies a change and lets the effects run, as a Svelte update would. */
    change(apply: () => void) {
      apply();
      flushSync();
    },
    stop,
  };
}
