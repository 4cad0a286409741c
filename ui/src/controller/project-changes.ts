import type { Capabilities } from '../model/capabilities';
import type { ProjectMetaStore } from '../storage/project-meta-store';
import type { TimelineStore } from '../storage/timeline-store';
import type { TrackSettingsStore } from '../storage/track-settings-store';
import type { ControllerState } from './controller-state.svelte';

const noop = (): void => {};

export interface ProjectChangesDeps {
  state: ControllerState;
  capabilities: Capabilities;
  /** True on the desktop, where a change arms the autosave instead of reaching the stores. */
  savesToFile: boolean;
  timelineStore: TimelineStore;
  trackSettingsStore: TrackSettingsStore;
  projectMetaStore: ProjectMetaStore;
  scheduleAutosave: () => void;
}

/** Where a change of the open project goes: the desktop arms its autosave, the browser kinds store at once. */
export class ProjectChanges {
  readonly #deps: ProjectChangesDeps;

  constructor(deps: ProjectChangesDeps) {
    this.#deps = deps;
  }

  /** Marks the project unsaved after a change of its cue list, library or trims. */
  persist(): void {
    const { state, capabilities, savesToFile } = this.#deps;
    if (!capabilities.persistProject) return;
    state.saveState = 'unsaved';
    if (savesToFile) {
      this.#deps.scheduleAutosave();
      return;
    }
    this.#deps.timelineStore.save(state.timeline).catch(noop);
    this.#deps.trackSettingsStore.save(state.trackSettings).catch(noop);
    state.lastSavedAt = new Date();
    state.saveState = 'saved';
  }

  /** The same after a change of the project's name or colour. */
  async persistMeta(): Promise<void> {
    const { state, capabilities, savesToFile } = this.#deps;
    if (!capabilities.persistProject) return;
    state.saveState = 'unsaved';
    if (savesToFile) {
      this.#deps.scheduleAutosave();
      return;
    }
    try {
      await this.#deps.projectMetaStore.save({ name: state.projectName, color: state.projectColor });
    } catch {
      // The browser stores report their own failures.
    }
    state.saveState = 'saved';
  }
}
