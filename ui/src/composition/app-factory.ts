import { PlaybackStore } from '../model/playback-store.svelte';
import { UseCaseFactory } from '../model/use-case-factory';
import { NewsletterController } from '../newsletter/newsletter-controller.svelte';
import type { NewsletterPort } from '../newsletter/newsletter-port';
import type { NewsletterPreference } from '../newsletter/newsletter-preference';
import type { NewsletterLocale } from '../newsletter/subscribe-result';
import { TourController } from '../tour/tour-controller.svelte';
import type { TourPreference } from '../tour/tour-preference';
import type { TourContext } from '../tour/tour-steps';

/** Builds what does not depend on the platform; the composition root builds the rest. */
export class AppFactory {
  readonly useCaseFactory = new UseCaseFactory();

  useCases(): UseCaseFactory {
    return this.useCaseFactory;
  }

  createPlaybackStore(): PlaybackStore {
    return new PlaybackStore();
  }

  createNewsletterController(port: NewsletterPort, preference: NewsletterPreference, locale: () => NewsletterLocale): NewsletterController {
    return new NewsletterController(port, preference, locale);
  }

  createTourController(context: TourContext, preference: TourPreference): TourController {
    return new TourController(context, preference);
  }
}
