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

  /** Marks the project unsaved; true when the change is for the browser stores to keep at once. */
  #markUnsaved(): boolean {
    if (!this.#deps.capabilities.persistProject) return false;
    this.#deps.state.saveState = 'unsaved';
    if (!this.#deps.savesToFile) return true;
    this.#deps.scheduleAutosave();
    return false;
  }

  /** Marks the project unsaved after a change of its cue list, library or trims. */
  persist(): void {
    const { state } = this.#deps;
    if (!this.#markUnsaved()) return;
    this.#deps.timelineStore.save(state.timeline).catch(noop);
    this.#deps.trackSettingsStore.save(state.trackSettings).catch(noop);
    state.lastSavedAt = new Date();
    state.saveState = 'saved';
  }

  /** The same after a change of the project's name or colour. */
  async persistMeta(): Promise<void> {
    const { state } = this.#deps;
    if (!this.#markUnsaved()) return;
    try {
      await this.#deps.projectMetaStore.save({ name: state.projectName, color: state.projectColor });
    } catch {
      // The browser stores report their own failures.
    }
    state.saveState = 'saved';
  }
}
