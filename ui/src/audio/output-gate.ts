import type { WallClock } from './audio-platform';

/**
 * How long the master output stays connected after the last voice has been released.
 * Longer than any ring-out the chain can still produce once its voices are gone.
 */
export const GATE_CLOSE_DELAY_MS = 300;

/**
 * Connects the master chain's last node to its target only while something may sound.
 *
 * The web view's audio output keeps a full buffer queued at the sound server for as long as
 * the graph feeding it is not silent, and a compressor or an audio-thread processor is never
 * quite silent once it has run. A cue started on such a graph waits behind that buffer; a cue
 * started on a graph whose output has been disconnected starts on an empty stream, at once.
 * So each voice holds the gate open from its start until its stages are released, and the
 * gate closes a little after the last one lets go.
 */
export class OutputGate {
  #target: AudioNode | null = null;
  #open = false;
  #holders = 0;
  #closeTimer: unknown = null;

  constructor(
    private readonly output: AudioNode,
    private readonly clock: WallClock,
    private readonly onClosed: () => void = () => {},
  ) {}

  get isOpen(): boolean {
    return this.#open;
  }

  get target(): AudioNode | null {
    return this.#target;
  }

  /** Where the output goes when open; any earlier connection of the output is removed. */
  route(target: AudioNode): void {
    this.#target = target;
    if (this.#open) this.#connect();
  }

  /** Opens the gate for one voice; the answer lets it go (once, whatever the number of calls). */
  hold(): () => void {
    this.#holders++;
    this.#cancelClose();
    if (!this.#open) {
      this.#open = true;
      this.#connect();
    }
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.#holders = Math.max(0, this.#holders - 1);
      if (this.#holders === 0) this.#armClose();
    };
  }

  #connect(): void {
    this.output.disconnect();
    if (this.#target) this.output.connect(this.#target);
  }

  #armClose(): void {
    this.#cancelClose();
    this.#closeTimer = this.clock.setTimeout(() => {
      this.#closeTimer = null;
      if (this.#holders > 0 || !this.#open) return;
      this.#open = false;
      this.output.disconnect();
      this.onClosed();
    }, GATE_CLOSE_DELAY_MS);
  }

  #cancelClose(): void {
    if (this.#closeTimer === null) return;
    this.clock.clearTimeout(this.#closeTimer);
    this.#closeTimer = null;
  }
}
