import { untrack } from 'svelte';

/** The entries a long list makes at once when it grows by many (a show opened, a folder imported), and at each step after. */
export const ENTRIES_PER_STEP = 60;

/**
 * Runs `step` after the next painted frame when `first`, else as the next task; answers the
 * function that calls it off.
 */
export type NextStep = (step: () => void, first: boolean) => () => void;

// The first step waits for the first entries to be painted; the others only yield to what is
// waiting (a key, a decode), so a list of hundreds is whole in a few frames even while they are long.
const nextStep: NextStep = (step, first) => {
  let timer: ReturnType<typeof setTimeout> | undefined;
  if (!first) {
    timer = setTimeout(step, 0);
    return () => clearTimeout(timer);
  }
  const frame = requestAnimationFrame(() => (timer = setTimeout(step, 0)));
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
};

/**
 * How many of a list's `total()` entries to make now. A list that grows by a few makes them at
 * once; one that grows by hundreds makes the first ones at once and the rest in steps once they
 * are painted: a big show's five hundred rows and tracks made in one go held its first paint,
 * and every key pressed meanwhile, for most of a second. Called while a component is set up.
 */
export function growingCount(total: () => number, schedule: NextStep = nextStep): { readonly count: number } {
  // What the list last showed, entry for entry, or what its next step shows.
  let made = $state(Math.min(untrack(total), ENTRIES_PER_STEP));
  const count = $derived.by(() => {
    const wanted = total();
    return wanted - made <= ENTRIES_PER_STEP ? wanted : Math.max(made, ENTRIES_PER_STEP);
  });
  // Whether what the list shows came from a step of its own, rather than from a growth.
  let stepped = false;
  $effect(() => {
    const wanted = total();
    const shown = count;
    if (shown >= wanted) {
      // So that a list emptied and filled again by hundreds steps again.
      made = wanted;
      stepped = false;
      return;
    }
    return schedule(() => {
      stepped = true;
      made = Math.min(untrack(total), shown + ENTRIES_PER_STEP);
    }, !stepped);
  });
  return {
    get count() {
      return count;
    },
  };
}
