/** What the keyboard listener calls; the application root fills it from the controller. */
export interface TransportKeyHandlers {
  onSpace(): void;
  onShiftSpace(): void;
  onEscape(): void;
  /** A direct cue key, with the index of its cue (0 for "1"). */
  onCueKey(index: number): void;
}
