import { IDLE_STATUS, type PlaybackStatus } from './playback-status';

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
   * Stored as a copy, so neither `IDLE_STATUS` nor the engine's own report object is ever
   * wrapped or written by the store.
   */
  set status(value: PlaybackStatus) {
    this.#status = { ...value };
  }
}
