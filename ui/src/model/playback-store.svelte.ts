import { IDLE_STATUS, type PlaybackStatus } from './playback-status';

const FIELDS = Object.keys(IDLE_STATUS) as (keyof PlaybackStatus)[];

/** Which cue is current and what the engine last reported, watched by the screens. */
export class PlaybackStore {
  /** Position of the current cue; −1 when none is. */
  currentCueIndex = $state(-1);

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
