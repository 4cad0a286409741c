import { flushSync } from 'svelte';
import { describe, expect, it } from 'vitest';
import { growingCount } from './growing-count.svelte';

/** A list of `start` entries whose frames are run by hand. */
function list(start: number) {
  const total = $state({ value: start });
  const frames: (() => void)[] = [];
  // For each step asked for, whether it was to wait for a paint.
  const firsts: boolean[] = [];
  let cancelled = 0;
  let grown!: { readonly count: number };
  const stop = $effect.root(() => {
    grown = growingCount(
      () => total.value,
      (step, first) => {
        frames.push(step);
        firsts.push(first);
        return () => {
          cancelled++;
          frames.splice(frames.indexOf(step), 1);
        };
      },
    );
  });
  flushSync();
  /** Runs the steps pending now. */
  const paint = (): void => {
    for (const step of frames.splice(0)) step();
    flushSync();
  };
  const resize = (value: number): void => {
    total.value = value;
    flushSync();
  };
  return { grown, paint, resize, stop, firsts, pending: () => frames.length, cancelled: () => cancelled };
}

/** The counts seen after each step, until nothing is pending. */
function stepsOf(at: ReturnType<typeof list>): number[] {
  const seen = [at.grown.count];
  for (let i = 0; i < 50 && at.pending() > 0; i++) {
    at.paint();
    seen.push(at.grown.count);
  }
  return seen;
}

// Steps of 60: a list that grows by more makes 60 at once, then 60 a step, and the rest once 60 or fewer are left.
describe('a list that grows by many makes its entries in steps', () => {
  it.each([
    { start: 0, then: 25, counts: [25] },
    { start: 0, then: 60, counts: [60] },
    { start: 0, then: 61, counts: [60, 61] },
    { start: 0, then: 500, counts: [60, 120, 180, 240, 300, 360, 420, 500] },
    { start: 500, then: 503, counts: [503] },
    { start: 500, then: 12, counts: [12] },
  ])('from $start entries to $then: $counts', ({ start, then, counts }) => {
    const at = list(start);
    stepsOf(at);
    at.resize(then);
    expect(stepsOf(at)).toEqual(counts);
    at.stop();
  });

  it('starts with the first step of a long list it is made with, and makes the rest after', () => {
    const at = list(200);
    expect(stepsOf(at)).toEqual([60, 120, 200]);
    at.stop();
  });

  it('steps again when emptied and filled again, as when another show is opened, the first step of each growth after a paint', () => {
    const at = list(500);
    stepsOf(at);
    expect(at.firsts).toEqual([true, false, false, false, false, false, false]);
    at.resize(0);
    expect(at.grown.count).toBe(0);
    at.resize(480);
    expect(stepsOf(at)).toEqual([60, 120, 180, 240, 300, 360, 480]);
    expect(at.firsts.slice(7)).toEqual([true, false, false, false, false, false]);
    at.stop();
  });

  it('calls off its next step when the list goes away or is cut back to what is made', () => {
    const cut = list(500);
    cut.resize(40);
    expect(cut.grown.count).toBe(40);
    expect(cut.pending()).toBe(0);
    expect(cut.cancelled()).toBe(1);
    cut.stop();

    const gone = list(500);
    gone.stop();
    expect(gone.pending()).toBe(0);
  });
});
