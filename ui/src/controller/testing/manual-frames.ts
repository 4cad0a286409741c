import type { PreviewFrames } from '../preview-player.svelte';

/** Display frames that come only when the test draws them, 16 ms apart. */
export class ManualFrames implements PreviewFrames {
  time = 0;
  #queue: (() => void)[] = [];

  now(): number {
    return this.time;
  }

  requestFrame(callback: () => void): void {
    this.#queue.push(callback);
  }

  get pending(): number {
    return this.#queue.length;
  }

  /** Draws frames until `ms` have passed. */
  draw(ms: number): void {
    const until = this.time + ms;
    while (this.time < until) {
      this.time = Math.min(until, this.time + 16);
      const due = this.#queue;
      this.#queue = [];
      for (const callback of due) callback();
    }
  }
}
