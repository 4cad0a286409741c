import { PlaybackStore } from '../model/playback-store.svelte';
import { UseCaseFactory } from '../model/use-case-factory';

/** Builds what does not depend on the platform; the composition root builds the rest. */
export class AppFactory {
  readonly useCaseFactory = new UseCaseFactory();

  useCases(): UseCaseFactory {
    return this.useCaseFactory;
  }

  createPlaybackStore(): PlaybackStore {
    return new PlaybackStore();
  }
}
