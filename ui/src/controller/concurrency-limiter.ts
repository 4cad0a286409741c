/** A run that waits for its slot, and can be moved to the front of those waiting. */
export interface QueuedRun<T> {
  readonly result: Promise<T>;
  /** Puts the run first among the waiting ones; nothing once it has started. */
  hurry(): void;
}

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
    return this.#queue().granted;
  }

  /** Nothing queued after this call starts before `until` settles; holders already running go on. */
  holdUntil(until: Promise<unknown>): void {
    for (let i = 0; i < this.maxConcurrent; i++) {
      void this.acquire().then((release) => until.then(release, release));
    }
  }

  /** The function's result, run while holding a slot that is given back however it ends. */
  run<T>(task: () => T | Promise<T>): Promise<T> {
    return this.runQueued(task).result;
  }

  /** As `run`, with a way to let this task overtake the ones queued before it. */
  runQueued<T>(task: () => T | Promise<T>): QueuedRun<T> {
    const place = this.#queue();
    const result = place.granted.then(async (release) => {
      try {
        return await task();
      } finally {
        release();
      }
    });
    return { result, hurry: place.hurry };
  }

  #queue(): { granted: Promise<() => void>; hurry: () => void } {
    let start!: () => void;
    const granted = new Promise<() => void>((resolve) => {
      start = (): void => {
        this.active += 1;
        resolve(this.#releaser());
      };
    });
    if (this.active < this.maxConcurrent) start();
    else this.waiting.push(start);
    const hurry = (): void => {
      const at = this.waiting.indexOf(start);
      if (at <= 0) return;
      this.waiting.splice(at, 1);
      this.waiting.unshift(start);
    };
    return { granted, hurry };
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
