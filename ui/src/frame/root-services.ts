import type { UpdateViewModel } from '../updates/update-view-model.svelte';
import type { NewsletterController } from '../newsletter/newsletter-controller.svelte';
import type { TourController } from '../tour/tour-controller.svelte';

/**
 * The optional services the root and the header are handed. A composition root that
 * provides no client for one of them leaves it null, and its places stay empty.
 */
/** The update view model: the root starts it, the header and the help panel show it. */
export type RootUpdates = UpdateViewModel;

export interface RootServices {
  tour?: TourController | null;
  newsletter?: NewsletterController | null;
  updates?: RootUpdates | null;
}
