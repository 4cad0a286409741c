import type { ControllerState } from './controller-state.svelte';
import type { RestartPreparation } from './restart-preparation';

export interface RestartGuardDeps {
  state: ControllerState;
  /** True on the desktop, where the project is written to its file before a restart. */
  savesToFile: boolean;
  previewPlaying: () => boolean;
  /** The new-project dialog or a modal is open. */
  dialogOpen: () => boolean;
  /** A project is being opened, imported or created; an import writes its new file last. */
  projectFlowRunning: () => boolean;
  flushPendingAutosave: () => Promise<void>;
}

/** What an update's restart must pass: nothing sounds, nothing is asked, and the project is written. */
export class RestartGuard {
  readonly #deps: RestartGuardDeps;

  constructor(deps: RestartGuardDeps) {
    this.#deps = deps;
  }

  blocker(): 'playing' | 'preview' | 'busy' | null {
    const { state } = this.#deps;
    const status = state.engine.getStatus();
    if (status.playing || status.paused) return 'playing';
    if (this.#deps.previewPlaying()) return 'preview';
    if (state.busyProgress || this.#deps.dialogOpen() || this.#deps.projectFlowRunning()) return 'busy';
    return null;
  }

  async prepare(): Promise<RestartPreparation> {
    const { state } = this.#deps;
    const before = this.blocker();
    if (before) return { ok: false, reason: before };
    if (this.#deps.savesToFile) {
      await this.#deps.flushPendingAutosave();
      if (state.saveState === 'error' || state.saveState === 'unsaved') return { ok: false, reason: 'save_failed' };
    }
    // The flush waited: a cue, a preview or a dialog may have started meanwhile.
    const after = this.blocker();
    if (after) return { ok: false, reason: after };
    state.restartLocked = true;
    return { ok: true };
  }

  release(): void {
    this.#deps.state.restartLocked = false;
  }
}
