import { untrack } from 'svelte';
import { IDLE_STATUS, type PlaybackStatus } from './playback-status';

const FIELDS = Object.keys(IDLE_STATUS) as (keyof PlaybackStatus)[];

/** Whether one position of the cue list holds the current cue. */
class CurrentFlag {
  on = $state(false);

  constructor(on: boolean) {
    this.on = on;
  }
}

/** Which cue is current and what the engine last reported, watched by the screens. */
export class PlaybackStore {
  #current = $state(-1);
  /** One per position a screen asked about; each says whether its position is the current one. */
  readonly #flags = new Map<number, CurrentFlag>();

  /** Position of the current cue; −1 when none is. */
  get currentCueIndex(): number {
    return this.#current;
  }

  set currentCueIndex(index: number) {
    const before = untrack(() => this.#current);
    this.#current = index;
    if (before === index) return;
    const was = this.#flags.get(before);
    if (was) was.on = false;
    const now = this.#flags.get(index);
    if (now) now.on = true;
  }

  /**
   * Whether `index` is the current cue's position. A reader is woken only when its own
   * position becomes or stops being the current one: every row of a show of hundreds
   * following the index was woken, and walked, by each GO before its sound started.
   */
  isCurrent(index: number): boolean {
    const flag = this.#flags.get(index);
    if (flag) return flag.on;
    // A reader does not follow state made while it runs: this one follows the index until
    // its next change, and its flag from then on.
    this.#flags.set(index, new CurrentFlag(index === untrack(() => this.#current)));
    return index === this.#current;
  }

  /** Makes the flags of the first `count` positions, so their readers follow them from the start. */
  preparePositions(count: number): void {
    const current = untrack(() => this.#current);
    for (let index = 0; index < count; index++) {
      if (!this.#flags.has(index)) this.#flags.set(index, new CurrentFlag(index === current));
    }
  }

  #status = $state<PlaybackStatus>({ ...IDLE_STATUS });

  /** Deeply observable: a screen reading one field is refreshed when that field changes. */
  get status(): PlaybackStatus {
    return this.#status;
  }

  /**
   * Copied field by field into the store's own record: neither `IDLE_STATUS` nor the engine's
   * report is ever wrapped or written, and the refresh every 200 ms wakes only the readers of
   * the fields that moved.
   */
  set status(value: PlaybackStatus) {
    const status = this.#status;
    for (const field of FIELDS) {
      (status as unknown as Record<string, unknown>)[field] = value[field];
    }
  }
}
