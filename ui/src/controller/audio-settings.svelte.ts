import { DEFAULT_FADE_MS } from '../model/default-fade';
import type { ControllerState } from './controller-state.svelte';
import type { PreviewPlayer } from './preview-player.svelte';

/** The fade, the auto-leveller and the master volume, which every run starts from afresh. */
export class AudioSettings {
  fadeMs = $state(DEFAULT_FADE_MS);
  autoLevelEnabled = $state(true);
  masterVolumePct = $state(100);

  readonly #state: ControllerState;
  readonly #preview: PreviewPlayer;

  constructor(state: ControllerState, preview: PreviewPlayer) {
    this.#state = state;
    this.#preview = preview;
  }

  /** Not remembered between runs: the engine starts from these. */
  applyToEngine(): void {
    const engine = this.#state.engine;
    engine.setFadeSeconds(this.fadeMs / 1000);
    engine.setAutoLevelEnabled(this.autoLevelEnabled);
    engine.setMasterVolume(this.masterVolumePct);
  }

  setFadeMs(ms: number): void {
    this.fadeMs = ms;
    const effective = Number.isFinite(ms) && ms !== 0 ? ms : DEFAULT_FADE_MS;
    this.#state.engine.setFadeSeconds(effective / 1000);
  }

  setAutoLevelEnabled(on: boolean): void {
    this.autoLevelEnabled = on;
    this.#state.engine.setAutoLevelEnabled(on);
  }

  setMasterVolumePct(pct: number): void {
    this.masterVolumePct = pct;
    this.#state.engine.setMasterVolume(pct);
    this.#preview.setMasterVolumePct(pct);
  }
}
