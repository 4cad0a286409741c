import type { PlaybackStatus } from '../model/playback-status';
import type { TourController } from './tour-controller.svelte';

/** What the automatic start waits on, as the controller holds it. */
export interface TourAutoStartState {
  desktopMode: boolean;
  showRecentProjects: boolean;
  newProjectModalOpen: boolean;
  appModal: unknown;
  busyProgress: unknown;
  mainMenuOpen: boolean;
  settingsOpen: boolean;
  helpOpen: boolean;
  playbackStatus: PlaybackStatus;
}

/**
 * The root's automatic start: the first moment in a run when nothing else holds the
 * operator's attention. A preview playing does not count; a paused cue does.
 */
export function tourAutoStart(ready: boolean, app: TourAutoStartState, tour: TourController): void {
  if (!ready || tour.active) return;
  if (app.desktopMode && app.showRecentProjects) return;
  if (app.newProjectModalOpen || app.appModal !== null || app.busyProgress !== null) return;
  if (app.mainMenuOpen || app.settingsOpen || app.helpOpen) return;
  if (app.playbackStatus.playing || app.playbackStatus.paused) return;
  tour.maybeAutoStart();
}
