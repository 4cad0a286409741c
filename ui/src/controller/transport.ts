import type { AudioEngine } from '../audio/audio-engine';
import type { Logger } from '../logging/logger';
import type { Cue } from '../model/cue';
import type { PlaybackRules } from '../model/playback-rules';
import type { TransportAction } from '../model/transport-action';
import type { TransportState } from '../model/transport-state';
import type { ControllerState } from './controller-state.svelte';
import { errorText } from './error-text';
import { LibraryReplacedError } from './library-replaced-error';
import type { LibraryItem } from './library-item';
import type { PreviewPlayer } from './preview-player.svelte';

const noop = (): void => {};

export interface TransportDeps {
  state: ControllerState;
  logger: Logger;
  rules: PlaybackRules;
  preview: PreviewPlayer;
  /** Makes the silent engine a GO is rehearsed on; null, and there is no rehearsal. */
  makeRehearsalEngine: () => AudioEngine | null;
}

/** The show's keys and what they start, pause and stop, with the last press winning a start that waits for its audio. */
export class Transport {
  /** A Space press through the show's keys, which the screen sets; else the rehearsal calls `onSpace`. */
  goRehearsalPress: (() => void) | null = null;
  /** Raised by every start and by a replaced library: a start still waiting for its audio is then dropped. */
  #playToken = 0;

  readonly #deps: TransportDeps;

  constructor(deps: TransportDeps) {
    this.#deps = deps;
  }

  /** A start still waiting for its audio is dropped, as a later start would drop it. */
  dropWaitingStart(): void {
    this.#playToken += 1;
  }

  /** Starts the cue at `index`; with the audio decoded, `play` runs before this returns. */
  async playCueAt(index: number): Promise<void> {
    const { state, preview, logger } = this.#deps;
    if (state.restartLocked) return;
    preview.stop();
    if (index < 0 || index >= state.timeline.length) {
      state.engine.stop();
      state.currentCueIndex = -1;
      state.copyStatus();
      return;
    }
    const cue = state.timeline[index];
    state.engine.ensureContext();
    state.engine.stop();
    state.currentCueIndex = index;
    const token = ++this.#playToken;
    const item = this.#libraryItemOf(cue);
    state.copyStatus();
    // Missing audio: the cue is current and silent.
    if (!item) return;

    let buffer = item.buffer;
    if (!buffer) {
      // The operator is waiting: this decode goes before the show's others still queued,
      // and the next cue's right after it.
      this.#hurryDecodeOfCue(index + 1);
      item.hurryDecode?.();
      try {
        buffer = await item.decodePromise;
      } catch (error) {
        // Its show was replaced meanwhile: the start is dropped with it.
        if (error instanceof LibraryReplacedError) return;
        logger.error('Falha ao decodificar cue ao tocar', { cue: cue.name, error: errorText(error) });
        return;
      }
    }
    // The last press wins: a later start, or another show, took over while this one waited
    // for its decode; a cue removed meanwhile is not heard either, nor any once an update's
    // restart was let through. An edit made meanwhile is heard: the cue plays as its row shows it.
    const latest = state.timeline.find((entry) => entry.id === cue.id);
    if (token !== this.#playToken || !latest || state.restartLocked) return;
    state.engine.play(latest, buffer);
    state.copyStatus();
    // The next GO most likely starts the following cue: the one after it now, as an edit made
    // during the wait may have moved it.
    const next = state.timeline.indexOf(latest) + 1;
    this.#hurryDecodeOfCue(next);
    state.engine.prepareCueEffects(state.timeline[next]?.fx);
  }

  /** Moves the decode of the cue at `index` ahead of the show's others, when it still waits for its turn. */
  #hurryDecodeOfCue(index: number): void {
    this.#libraryItemOf(this.#deps.state.timeline[index])?.hurryDecode?.();
  }

  /**
   * Presses GO once on a silent engine of its own and puts back what the press changed,
   * before the screen next draws: the first GO of a run costs the web view a few milliseconds
   * more than the next ones, for running its code the first time. Only while nothing
   * sounds, is paused or previews, and only a press that would start its cue at once: a
   * start left waiting for its audio could outlive the rehearsal.
   */
  rehearseGo(): void {
    const { state, preview, rules, logger } = this.#deps;
    if (state.restartLocked || preview.playing) return;
    const status = state.engine.getStatus();
    if (status.playing || status.paused) return;
    const action = rules.resolveSpacePress(this.#liveTransportState());
    if (action.kind === 'playCue' && !this.#libraryItemOf(state.timeline[action.index])?.buffer) return;
    let rehearsal: AudioEngine | null;
    try {
      rehearsal = this.#deps.makeRehearsalEngine();
    } catch (error) {
      logger.warn('Ensaio do GO falhou', { error: errorText(error) });
      return;
    }
    if (!rehearsal) return;
    const real = state.engine;
    const index = state.currentCueIndex;
    const token = this.#playToken;
    state.engine = rehearsal;
    try {
      (this.goRehearsalPress ?? (() => this.onSpace()))();
    } catch (error) {
      logger.warn('Ensaio do GO falhou', { error: errorText(error) });
    } finally {
      // A voice left started would keep its engine, context and audio alive for good.
      try {
        rehearsal.stop();
      } catch {
        // nothing of it is heard or kept either way
      }
      state.engine = real;
      // A real press still waiting for its audio keeps its turn.
      this.#playToken = token;
      state.currentCueIndex = index;
      state.copyStatus();
    }
  }

  #libraryItemOf(cue: Cue | undefined): LibraryItem | undefined {
    return cue && this.#deps.state.libraryItemByKey(cue.libId);
  }

  /** Once the first cue's audio is decoded, so the rehearsal runs the path a GO takes; the show's effects are made ready before. */
  rehearseGoWhenReady(): void {
    this.#deps.state.engine.prepareShowEffects(this.#deps.state.timeline.map((cue) => cue.fx));
    this.#libraryItemOf(this.#deps.state.timeline[0])?.decodePromise.then(() => setTimeout(() => this.rehearseGo(), 0), noop);
  }

  onSpace(): void {
    const { state, preview, rules } = this.#deps;
    if (state.restartLocked) return;
    preview.stop();
    state.engine.ensureContext();
    this.#execute(rules.resolveSpacePress(this.#liveTransportState()));
  }

  onShiftSpace(): void {
    const { state, rules } = this.#deps;
    if (state.restartLocked) return;
    state.engine.ensureContext();
    this.#execute(rules.resolveShiftSpacePress(this.#liveTransportState()));
  }

  /** Works while an update installs too: it only ever quietens the show. */
  onEscape(): void {
    const { state, rules } = this.#deps;
    this.#execute(rules.resolveEscapePress(state.engine.getStatus().playing));
  }

  onProgressBarClick(fraction: number): void {
    const { state, preview } = this.#deps;
    if (state.currentCueIndex < 0) return;
    preview.stop();
    if (state.engine.seekToFraction(fraction)) state.copyStatus();
  }

  /** The engine told of a voice's end; the screens learn it at once when it was the current cue's. */
  cueEnded(cueId: string): void {
    const { state } = this.#deps;
    if (state.timeline[state.currentCueIndex]?.id === cueId) state.copyStatus();
  }

  #execute(action: TransportAction): void {
    const { state } = this.#deps;
    switch (action.kind) {
      case 'resume':
        state.engine.resume();
        state.copyStatus();
        break;
      case 'playCue':
        void this.playCueAt(action.index);
        break;
      case 'stopAtEnd':
        state.engine.stop();
        state.currentCueIndex = -1;
        state.copyStatus();
        break;
      case 'pause':
        state.engine.pause();
        state.copyStatus();
        break;
      case 'stop':
        state.engine.stop();
        state.copyStatus();
        break;
      case 'none':
        break;
    }
  }

  /** The transport state as the screens last saw it. */
  transportState(): TransportState {
    const { state } = this.#deps;
    return {
      paused: state.playbackStatus.paused,
      currentIndex: state.currentCueIndex,
      timelineLength: state.timeline.length,
    };
  }

  /** The transport state with the engine's present pause, not the last 200 ms copy. */
  #liveTransportState(): TransportState {
    return { ...this.transportState(), paused: this.#deps.state.engine.getStatus().paused };
  }

  /** The cue a Space press would start; a paused cue does not change it, though Space would resume. */
  get nextCue(): Cue | null {
    const index = this.#deps.rules.nextCueIndex(this.transportState());
    return index === null ? null : (this.#deps.state.timeline[index] ?? null);
  }
}
