import { untrack } from 'svelte';
import { translate } from '../i18n/translate';
import type { PlaybackStatus } from '../model/playback-status';
import type { NewsletterController } from './newsletter-controller.svelte';

/** What the invite reads of the application controller, and the two things it does there. */
export interface NewsletterInviteHost {
  readonly newProjectModalOpen: boolean;
  readonly appModal: unknown;
  readonly busyProgress: unknown;
  readonly mainMenuOpen: boolean;
  readonly settingsOpen: boolean;
  helpOpen: boolean;
  readonly playbackStatus: PlaybackStatus;
  readonly previewPlaying: boolean;
  askConfirm(message: string, confirmLabel?: string | null, cancelLabel?: string | null): Promise<boolean>;
}

export interface NewsletterInviteOptions {
  app: NewsletterInviteHost;
  /** The guided tour; absent, it is never active. */
  tour: { readonly active: boolean } | null | undefined;
  newsletter: NewsletterController | null | undefined;
  /** The root's own flag: start-up has settled. */
  ready: () => boolean;
}

/**
 * The one-time invite. The application root calls `evaluate` from an effect, so it runs again
 * whenever anything it reads changes and asks at the first quiet moment: nothing open,
 * sounding or in progress.
 */
export class NewsletterInvite {
  readonly #options: NewsletterInviteOptions;

  constructor(options: NewsletterInviteOptions) {
    this.#options = options;
  }

  evaluate(): void {
    const { app, tour, newsletter, ready } = this.#options;
    if (!ready() || !newsletter?.invitePending || tour?.active) return;
    if (app.newProjectModalOpen || app.appModal !== null || app.busyProgress !== null) return;
    if (app.mainMenuOpen || app.settingsOpen || app.helpOpen) return;
    const status = app.playbackStatus;
    if (status.playing || status.paused || app.previewPlaying) return;
    // What asking touches (the modal, the language) must not become something the effect waits on.
    untrack(() => {
      if (!newsletter.consumeInvite()) return;
      void app
        .askConfirm(translate('news.invite.message'), translate('news.invite.open'), translate('news.invite.later'))
        .then((accepted) => {
          // In a task of its own: a click that answered is still on its way to the document,
          // where any click outside a popover closes it, the help panel just opened included.
          if (accepted) setTimeout(() => (app.helpOpen = true), 0);
        });
    });
  }
}
