import { PlaybackStore } from '../model/playback-store.svelte';
import { UseCaseFactory } from '../model/use-case-factory';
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

  createTourController(context: TourContext, preference: TourPreference): TourController {
    return new TourController(context, preference);
  }
}
