/**
 * Work a fake hands to another thread, as Web Crypto answers: no count of turns is sure to
 * cover it, so the waits of the tests (`settle`) wait for it by name.
 */
export const offThreadWork = {
  pending: new Set<Promise<unknown>>(),

  /** Counts `work` as pending until it settles; answers it unchanged. */
  track<T>(work: Promise<T>): Promise<T> {
    this.pending.add(work);
    const done = () => void this.pending.delete(work);
    work.then(done, done);
    return work;
  },

  /** Resolves once every tracked work has settled, also work started meanwhile. */
  async settled(): Promise<void> {
    while (this.pending.size > 0) await Promise.allSettled([...this.pending]);
  },
};
