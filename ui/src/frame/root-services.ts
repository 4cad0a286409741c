import type { UpdateViewModel } from '../updates/update-view-model.svelte';
import type { NewsletterController } from '../newsletter/newsletter-controller.svelte';
import type { TourController } from '../tour/tour-controller.svelte';

/**
 * The optional services the root and the header are handed. A composition root that
 * provides no client for one of them leaves it null, and its places stay empty.
 */
/** The update view model: the root starts it, the header and the help panel show it. */
export type RootUpdates = UpdateViewModel;

/** The start-up marks the shell's benchmark and the page's own timeline read. */
export interface StartUpMarks {
  /** The page reached `mark`. */
  reached(mark: string): void;
  /** `screen` is built and is about to be painted; screens call it again as they change, and only the first call counts. */
  screenPainted(screen: string): void;
}

export interface RootServices {
  tour?: TourController | null;
  newsletter?: NewsletterController | null;
  updates?: RootUpdates | null;
  marks?: StartUpMarks | null;
}
