import { translate } from '../i18n/translate';
import type { Logger } from '../logging/logger';
import type { ProjectMetaStore } from '../storage/project-meta-store';
import type { TimelineStore } from '../storage/timeline-store';
import type { TrackSettingsStore } from '../storage/track-settings-store';
import type { AudioSettings } from './audio-settings.svelte';
import type { ControllerState } from './controller-state.svelte';
import type { DialogService } from './dialog-service.svelte';
import type { OutputDeviceChoice } from './output-device-choice.svelte';
import type { ProjectAutosave } from './project-autosave.svelte';
import type { DesktopProjectStore } from './services';
import type { Transport } from './transport';
import { afterPaint } from './after-paint';

const STATUS_REFRESH_MS = 200;

const noop = (): void => {};

export interface ControllerStartUpDeps {
  state: ControllerState;
  logger: Logger;
  dialogs: DialogService;
  /** Present only on the desktop. */
  desktop: DesktopProjectStore | undefined;
  isIOS: boolean;
  desktopMode: () => boolean;
  isDemo: () => boolean;
  restartedAfterFault: boolean;
  timelineStore: TimelineStore;
  trackSettingsStore: TrackSettingsStore;
  projectMetaStore: ProjectMetaStore;
  transport: Transport;
  audioSettings: AudioSettings;
  outputs: OutputDeviceChoice;
  autosave: ProjectAutosave;
  loadRecentProjects: () => Promise<void>;
  openFilePath: (path: string) => Promise<void>;
  restorePersistedTracks: () => Promise<void>;
  loadDemoExample: () => Promise<void>;
}

/** What a page load starts: the engine's callbacks and settings, the output devices, and the first project or start screen. */
export class ControllerStartUp {
  readonly #deps: ControllerStartUpDeps;

  constructor(deps: ControllerStartUpDeps) {
    this.#deps = deps;
  }

  async run(): Promise<void> {
    const { state, logger, desktop, restartedAfterFault } = this.#deps;
    logger.info('Aplicativo iniciado', { desktopMode: this.#deps.desktopMode(), isIOS: this.#deps.isIOS });

    state.engine.onEnded((cueId) => this.#deps.transport.cueEnded(cueId));
    state.engine.onDiagnostic((level, message, context) => {
      if (level === 'warn') logger.warn(message, context);
      else logger.info(message, context);
    });

    this.#deps.audioSettings.applyToEngine();
    this.#deps.outputs.start();

    if (desktop) {
      await this.#deps.loadRecentProjects();
      state.showRecentProjects = true;
      // Made well before the first cue, since the web view holds back the sound of a context
      // made a moment before; but after the start screen is up, since making one takes the
      // web view a few hundred milliseconds.
      afterPaint(() => state.engine.ensureContext());
      // Subscribed before the launch file is asked for, so a hand-over during start-up is not missed.
      desktop.onOpenFile((path) => {
        // The open flow reports its own failures.
        this.#deps.openFilePath(path).catch(noop);
      });
      // A fresh run opens nothing of the last one's on its own.
      const before = restartedAfterFault ? this.#deps.autosave.openBeforeRestart() : null;
      this.#deps.autosave.path = null;
      const pending = await desktop.takePendingOpenFile();
      const reopened = pending ?? before;
      if (reopened) await this.#deps.openFilePath(reopened);
      // Told once: the sound stopped with the old screen, and the operator should know why.
      if (restartedAfterFault) {
        logger.info('Tela reiniciada', { reopened });
        void this.#deps.dialogs.alert(translate('modal.screenRestarted'));
      }
    } else {
      const meta = await this.#deps.projectMetaStore.load();
      state.projectName = meta.name;
      state.projectColor = meta.color;
      state.timeline = await this.#deps.timelineStore.load();
      state.trackSettings = await this.#deps.trackSettingsStore.load();
      await this.#deps.restorePersistedTracks();
      if (this.#deps.isDemo() && state.timeline.length === 0 && state.library.length === 0) await this.#deps.loadDemoExample();
    }

    setInterval(() => {
      state.copyStatus();
    }, STATUS_REFRESH_MS);
  }
}
