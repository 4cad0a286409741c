import type { TourController } from '../tour/tour-controller.svelte';

/**
 * The optional services the root and the header are handed. A composition root that
 * provides no client for one of them leaves it null, and its places stay empty.
 */
export interface RootNewsletter {
  init(): Promise<unknown> | unknown;
}

export interface RootUpdates {
  readonly hasUpdate: boolean;
  init(): Promise<unknown>;
  checkInBackground(): void;
}

export interface RootServices {
  tour?: TourController | null;
  newsletter?: RootNewsletter | null;
  updates?: RootUpdates | null;
}
