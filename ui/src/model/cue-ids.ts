export interface CueIdsSources {
  now?: () => number;
  random?: () => number;
}

/** Cue ids: "cue_", the time in milliseconds, "_", five base-36 characters. */
export class CueIds {
  readonly #now: () => number;
  readonly #random: () => number;

  constructor({ now = Date.now, random = Math.random }: CueIdsSources = {}) {
    this.#now = now;
    this.#random = random;
  }

  nextId(): string {
    const fraction = this.#random().toString(36).split('.')[1] ?? '';
    return `cue_${Math.trunc(this.#now())}_${fraction.slice(0, 5)}`;
  }
}
