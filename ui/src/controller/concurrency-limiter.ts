/** A counting semaphore: at most `maxConcurrent` holders at once, the rest served first come, first served. */
export class ConcurrencyLimiter {
  readonly maxConcurrent: number;
  active = 0;
  readonly waiting: (() => void)[] = [];

  constructor(maxConcurrent: number) {
    this.maxConcurrent = Math.max(1, Math.floor(maxConcurrent));
  }

  /** Ready with a release function once a slot is held; each holder calls it exactly once. */
  acquire(): Promise<() => void> {
    return new Promise((resolve) => {
      const start = (): void => {
        this.active += 1;
        resolve(this.#releaser());
      };
      if (this.active < this.maxConcurrent) start();
      else this.waiting.push(start);
    });
  }

  /** The function's result, run while holding a slot that is given back however it ends. */
  async run<T>(task: () => T | Promise<T>): Promise<T> {
    const release = await this.acquire();
    try {
      return await task();
    } finally {
      release();
    }
  }

  #releaser(): () => void {
    let released = false;
    return () => {
      // A second call would hand out a slot that nobody gave back.
      if (released) return;
      released = true;
      this.active -= 1;
      this.waiting.shift()?.();
    };
  }
}
