/** What the shell reaches when the operator closes the window. */
export interface CloseFlushTarget {
  flushBeforeClose(): Promise<void>;
}

/** The global the shell calls, awaiting its promise before it lets the window go. */
export const CLOSE_FLUSH_ENTRY = '__orvaneBeforeClose';

/**
 * Gives the shell a way to have the last edits written when the operator closes the window:
 * it calls `window.__orvaneBeforeClose()` and closes once the promise settles (or after its
 * own time limit). The promise never rejects: a failed write has been reported already.
 */
export function installCloseFlush(target: CloseFlushTarget, scope: object = globalThis): void {
  Object.defineProperty(scope, CLOSE_FLUSH_ENTRY, {
    // Replaceable only by another bootstrap of the same page, as tests do.
    configurable: true,
    value: (): Promise<boolean> => target.flushBeforeClose().then(
      () => true,
      () => false,
    ),
  });
}
