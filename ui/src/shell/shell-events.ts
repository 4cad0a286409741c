import { invoke, listen } from './bridge';

/** Application events of the shell, such as "open-file". */
export const shellEvents = Object.freeze({
  /**
   * Registers with the shell's event facility, then delivers each event's payload to
   * `handler`. Resolves with the function that stops listening; rejects when the shell
   * refuses the listener, and then `handler` is never called.
   */
  async listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => Promise<void>> {
    const id = await invoke<number>('event:listen', { event });
    const stop = listen<T>(event, handler);
    let stopped = false;
    return async () => {
      if (stopped) return;
      stopped = true;
      stop();
      await invoke('event:unlisten', { event, id });
    };
  },
});
