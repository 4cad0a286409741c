import type { AppController } from '../app-controller.svelte';

/** The name of the cue that sounds now, by the controller's status; null while none plays. */
export function soundingName(app: AppController): string | null {
  return app.playbackStatus.playing ? (app.timeline.find((cue) => cue.id === app.playbackStatus.cueId)?.name ?? null) : null;
}
