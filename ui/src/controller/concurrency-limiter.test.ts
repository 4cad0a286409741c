import { describe, expect, it } from 'vitest';
import { ConcurrencyLimiter } from './concurrency-limiter';

function deferred() {
  let resolve!: () => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the concurrency limiter', () => {
  it('holds back what is queued after a hold until it settles, rejected or not, while a running holder goes on', async () => {
    for (const ending of ['resolve', 'reject'] as const) {
      const limiter = new ConcurrencyLimiter(2);
      const running = deferred();
      const started: string[] = [];
      const first = limiter.run(async () => {
        started.push('running');
        await running.promise;
      });
      const hold = deferred();
      hold.promise.catch(() => {});
      limiter.holdUntil(hold.promise);
      const later = ['a', 'b', 'c'].map((name) => limiter.run(() => void started.push(name)));
      await settle();
      // The running one's end frees a slot, which the hold takes.
      running.resolve();
      await first;
      await settle();
      expect(started).toEqual(['running']);

      if (ending === 'resolve') hold.resolve();
      else hold.reject(new Error('cancelled'));
      await Promise.all(later);
      expect(started).toEqual(['running', 'a', 'b', 'c']);
      expect(limiter.active).toBe(0);
    }
  });

  it('runs at most its number of tasks at once and starts the waiting ones in the order they asked', async () => {
    const limiter = new ConcurrencyLimiter(2);
    const gates = [deferred(), deferred(), deferred(), deferred()];
    const started: number[] = [];
    const runs = gates.map((gate, index) =>
      limiter.run(async () => {
        started.push(index);
        await gate.promise;
        return index;
      }),
    );
    await settle();
    expect(started).toEqual([0, 1]);
    expect(limiter.active).toBe(2);
    expect(limiter.waiting).toHaveLength(2);

    gates[1].resolve();
    await settle();
    expect(started).toEqual([0, 1, 2]);
    expect(limiter.active).toBe(2);

    gates[0].resolve();
    gates[2].resolve();
    gates[3].resolve();
    expect(await Promise.all(runs)).toEqual([0, 1, 2, 3]);
    expect(limiter.active).toBe(0);
    expect(limiter.waiting).toHaveLength(0);
  });

  it('gives the slot back when a task fails, and passes the failure on', async () => {
    const limiter = new ConcurrencyLimiter(1);
    const failing = limiter.run(async () => {
      throw new Error('decoder refused');
    });
    const next = limiter.run(() => 'ran');
    await expect(failing).rejects.toThrow('decoder refused');
    expect(await next).toBe('ran');
    expect(limiter.active).toBe(0);
  });

  it('counts a release function called twice as one release', async () => {
    const limiter = new ConcurrencyLimiter(1);
    const release = await limiter.acquire();
    const second = limiter.acquire();
    const third = limiter.acquire();
    release();
    release();
    await second;
    expect(limiter.active).toBe(1);
    expect(limiter.waiting).toHaveLength(1);
    void third;
  });

  it('lets a queued task overtake the ones waiting before it, and leaves a started one where it is', async () => {
    const limiter = new ConcurrencyLimiter(1);
    const gates = [deferred(), deferred(), deferred(), deferred()];
    const started: number[] = [];
    const runs = gates.map((gate, index) =>
      limiter.runQueued(async () => {
        started.push(index);
        await gate.promise;
        return index;
      }),
    );
    await settle();
    runs[3].hurry();
    runs[0].hurry();
    expect(limiter.waiting).toHaveLength(3);

    gates[0].resolve();
    await settle();
    expect(started).toEqual([0, 3]);
    // Hurried twice, or hurried once it runs: nothing moves.
    runs[3].hurry();
    gates[3].resolve();
    await settle();
    gates[1].resolve();
    await settle();
    gates[2].resolve();
    expect(await Promise.all(runs.map((run) => run.result))).toEqual([0, 1, 2, 3]);
    expect(started).toEqual([0, 3, 1, 2]);
    expect([limiter.active, limiter.waiting.length]).toEqual([0, 0]);
  });
});
