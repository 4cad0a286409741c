/** The stored choice's local-storage key; the same in every run-time kind, never prefixed. */
export const NEWSLETTER_PREFERENCE_KEY = 'ov_newsletter_v1';

export type NewsletterChoice = 'subscribed' | 'declined';

type StoredValue = Record<string, unknown>;

function defaultStorage(): Storage | null {
  return globalThis.localStorage ?? null;
}

/**
 * The operator's choice and the time of the first start, one JSON object in local storage.
 * Nothing here throws: a failed read counts as nothing stored, a failed write is dropped.
 */
export class NewsletterPreference {
  readonly storage: () => Storage | null | undefined;
  readonly key: string;

  constructor(storage: () => Storage | null | undefined = defaultStorage, key: string = NEWSLETTER_PREFERENCE_KEY) {
    this.storage = storage;
    this.key = key;
  }

  read(): StoredValue {
    try {
      const text = this.storage()?.getItem(this.key);
      if (text == null) return {};
      const value: unknown = JSON.parse(text);
      return typeof value === 'object' && value !== null ? (value as StoredValue) : {};
    } catch {
      return {};
    }
  }

  /** Keys the operator's storage already holds keep their place and value, unless patched. */
  write(patch: StoredValue): void {
    try {
      // Spread, not assign: a stored array becomes an object, whose patched keys survive JSON.
      this.storage()?.setItem(this.key, JSON.stringify({ ...this.read(), ...patch }));
    } catch {
      // Full or refused storage: the choice is offered again at the next start.
    }
  }

  firstSeenAt(): number | null {
    const value = this.read().firstSeenAt;
    return typeof value === 'number' && Number.isFinite(value) ? value : null;
  }

  markFirstSeen(ms: number): void {
    this.write({ firstSeenAt: ms });
  }

  choice(): NewsletterChoice | null {
    const value = this.read().choice;
    return value === 'subscribed' || value === 'declined' ? value : null;
  }

  setChoice(choice: NewsletterChoice): void {
    this.write({ choice });
  }
}
