/** The engine's report of the one voice that may sound. */
export interface PlaybackStatus {
  /** Id of the cue that sounds or is paused; null when neither. */
  cueId: string | null;
  playing: boolean;
  /** Never true together with `playing`. */
  paused: boolean;
  /** Seconds from the cue's trim-in point. */
  position: number;
  /** Seconds of the trimmed stretch, as the voice clamped it. */
  duration: number;
  looping: boolean;
  /** The voice is exempt from the auto-leveller; false while paused. */
  skipAutoLevel: boolean;
  /** The auto-leveller's present gain, dB. */
  autoLevelDb: number;
}

/** A transport at rest. Frozen, so no writer of a status can change it by accident. */
export const IDLE_STATUS: Readonly<PlaybackStatus> = Object.freeze({
  cueId: null,
  playing: false,
  paused: false,
  position: 0,
  duration: 0,
  looping: false,
  skipAutoLevel: false,
  autoLevelDb: 0,
});
