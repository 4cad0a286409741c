import type { AppController } from './app-controller.svelte';
import type { TransportKeyHandlers } from './transport-key-handlers';

/** The keys' handlers over the controller; a cue key past the end of the list does nothing. */
export function transportKeyHandlersFor(app: AppController): TransportKeyHandlers {
  return {
    onSpace: () => app.onSpace(),
    onShiftSpace: () => app.onShiftSpace(),
    onEscape: () => app.onEscape(),
    onCueKey: (index) => {
      if (index < app.timeline.length) void app.playCueAt(index);
    },
  };
}
