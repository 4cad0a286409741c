import type { WallClock } from './audio-platform';

/** Spare nodes are made this long after one was taken: after the key press has sounded and painted. */
export const SPARE_DELAY_MS = 100;
/** How long past its tail a given-back node goes on draining before a voice may take it. */
const DRAIN_MARGIN_S = 0.25;
/** Rested nodes kept per kind; more than a show ever needs at once, however fast its GOs. */
const MAX_RESTED = 3;

interface Kind {
  make: () => AudioNode;
  rested: AudioNode[];
}

/**
 * The costly effect nodes of one context (convolvers, echo lines, shapers), shared by its
 * voices in turn. A voice takes a rested node, or a spare made ahead of it, or a new one; when
 * its stage is released it gives the node back. A convolver or an echo line still holds the
 * tail of its last voice, and a node that nothing pulls keeps that tail frozen inside, so a
 * given-back node is pulled into a drain (an analyser whose output goes nowhere, which the
 * context processes on its own) until its tail has died out, and only then rests. Making a
 * fresh convolver for every voice instead costs megabytes of kernels each, which pile up until
 * the garbage collector frees hundreds at once under the audio thread.
 */
export class EffectNodePool {
  readonly #kinds = new Map<string, Kind>();
  readonly #timers = new Set<unknown>();
  #drain: AnalyserNode | null = null;
  #spareTimer: unknown = null;
  #closed = false;

  constructor(
    private readonly ctx: BaseAudioContext,
    private readonly clock: WallClock,
    private readonly onError: (operation: string, error: unknown) => void,
  ) {}

  /** A quiet node of the kind `key`; `make` makes one when none rests. */
  take<T extends AudioNode>(key: string, make: () => T): T {
    let kind = this.#kinds.get(key);
    if (!kind) {
      kind = { make, rested: [] };
      this.#kinds.set(key, kind);
    }
    const node = kind.rested.pop();
    if (kind.rested.length === 0) this.#armSpares();
    return (node as T | undefined) ?? make();
  }

  /**
   * Makes one node of the kind `key` ahead of the voice that will take it, when none rests:
   * a convolver holds the web view's main thread a tenth of a second or more while it sets
   * up its kernels, which must not fall inside a key press.
   */
  stock(key: string, make: () => AudioNode): void {
    if (this.#closed) return;
    let kind = this.#kinds.get(key);
    if (!kind) {
      kind = { make, rested: [] };
      this.#kinds.set(key, kind);
    }
    if (kind.rested.length > 0) return;
    try {
      kind.rested.push(make());
    } catch (error) {
      this.onError('prepareEffect', error);
    }
  }

  /**
   * Takes back a node its stage has disconnected; it rests once `tailSeconds` of the
   * context's clock have passed in the drain, so the next voice never hears this one.
   */
  give(key: string, node: AudioNode, tailSeconds: number): void {
    const kind = this.#kinds.get(key);
    if (this.#closed || !kind) return;
    try {
      this.#drain ??= this.ctx.createAnalyser();
      node.connect(this.#drain);
    } catch (error) {
      this.onError('releaseEffect', error);
      return;
    }
    const restAt = this.ctx.currentTime + tailSeconds + DRAIN_MARGIN_S;
    this.#restWhen(kind, node, restAt, tailSeconds + DRAIN_MARGIN_S);
  }

  /** The context is going away: nothing more is made, drained or kept. */
  close(): void {
    this.#closed = true;
    for (const timer of this.#timers) this.clock.clearTimeout(timer);
    this.#timers.clear();
    if (this.#spareTimer !== null) this.clock.clearTimeout(this.#spareTimer);
    this.#spareTimer = null;
    this.#kinds.clear();
  }

  /** Whether a node of the kind has been taken or made ahead in this context. */
  knows(key: string): boolean {
    return this.#kinds.has(key);
  }

  /** How many nodes of the kind rest, ready for a voice. */
  restedCount(key: string): number {
    return this.#kinds.get(key)?.rested.length ?? 0;
  }

  // The context's clock decides, since the drain moves only while it runs; the wall clock
  // only says when to look again.
  #restWhen(kind: Kind, node: AudioNode, restAt: number, waitSeconds: number): void {
    const timer = this.clock.setTimeout(
      () => {
        this.#timers.delete(timer);
        if (this.#closed) return;
        const left = restAt - this.ctx.currentTime;
        if (left > 0) {
          this.#restWhen(kind, node, restAt, left);
          return;
        }
        try {
          node.disconnect();
        } catch {
          // already disconnected
        }
        if (kind.rested.length < MAX_RESTED) kind.rested.push(node);
      },
      Math.max(0.02, waitSeconds) * 1000,
    );
    this.#timers.add(timer);
  }

  #armSpares(): void {
    if (this.#spareTimer !== null || this.#closed) return;
    this.#spareTimer = this.clock.setTimeout(() => {
      this.#spareTimer = null;
      for (const kind of this.#kinds.values()) {
        if (kind.rested.length > 0) continue;
        try {
          kind.rested.push(kind.make());
        } catch (error) {
          this.onError('prepareEffect', error);
        }
      }
    }, SPARE_DELAY_MS);
  }
}
