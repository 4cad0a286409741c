export const TOUR_SEEN_KEY = 'ov_tour_seen_v1';

/** How the tour ended, as stored. */
export type TourSeenValue = 'skipped' | 'done';

/** Remembers in local storage that the tour has been seen; any stored value counts. */
export class TourPreference {
  readonly storage: () => Storage;
  readonly key: string;

  constructor(storage: () => Storage = () => window.localStorage, key: string = TOUR_SEEN_KEY) {
    this.storage = storage;
    this.key = key;
  }

  hasSeen(): boolean {
    try {
      return this.storage().getItem(this.key) !== null;
    } catch {
      // Unreadable storage: the tour offers itself once per run rather than never.
      return false;
    }
  }

  markSeen(value: TourSeenValue): void {
    try {
      this.storage().setItem(this.key, value);
    } catch {
      // Without storage the mark is simply missing.
    }
  }
}
