/** The snapshot of the transport that a key press is decided on. */
export interface TransportState {
  /** The engine reports a paused cue. */
  paused: boolean;
  /** Position of the current cue from 0; −1 when none is current. */
  currentIndex: number;
  timelineLength: number;
}
