/** How one read ended: its value, or what it failed with. */
export type ReadOutcome<R> = { ok: true; value: R } | { ok: false; error: unknown };

/**
 * Reads `items` in their order with up to `width` reads under way at once; `take` answers
 * the outcome of the next item in order, so the caller handles them one after the other as
 * if they had been read so. Each item is read once, and only when taken or read ahead.
 */
export function readAhead<T, R>(items: readonly T[], read: (item: T) => Promise<R>, width: number): () => Promise<ReadOutcome<R>> {
  const started: Promise<ReadOutcome<R>>[] = [];
  let taken = 0;
  const startUpTo = (end: number): void => {
    while (started.length < Math.min(end, items.length)) {
      const item = items[started.length];
      started.push(
        Promise.resolve()
          .then(() => read(item))
          .then(
            (value): ReadOutcome<R> => ({ ok: true, value }),
            (error: unknown): ReadOutcome<R> => ({ ok: false, error }),
          ),
      );
    }
  };
  return () => {
    if (taken >= items.length) return Promise.reject(new RangeError('nothing left to read'));
    startUpTo(taken + Math.max(1, width));
    return started[taken++];
  };
}
