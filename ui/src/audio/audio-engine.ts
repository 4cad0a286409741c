import type { CueEffects, DistortionEffect, EqEffect } from '../model/cue';
import type { PlaybackStatus } from '../model/playback-status';
import { IDLE_STATUS } from '../model/playback-status';
import { clamp } from '../model/clamp';
import type {
  AudioEngineOptions,
  DeviceEvents,
  EngineAudioContext,
  OutputElement,
  OutputSelectionScope,
} from './audio-platform';
import { hasSinkSelection, systemClock } from './audio-platform';
import { ContextHealth } from './context-health';
import type { ContextHost } from './context-health';
import { EffectChains } from './effect-chains';
import type { EffectStage } from './effect-stage';
import { EngineDiagnostics } from './engine-diagnostics';
import type { DiagnosticHandler } from './engine-diagnostics';
import { finite } from './finite';
import { MasterChain } from './master-chain';
import { loadWorkletCompressor } from './master-compressor';
import type { MasterCompressor } from './master-compressor';
import type { OutputGate } from './output-gate';
import { OutputRouting } from './output-routing';
import type { OutputRoutingResult } from './output-routing';
import { VoicePlayback } from './voice-playback';
import type { PlayableCue, PlayOptions, Voice } from './voice-playback';

export type { DiagnosticHandler, DiagnosticLevel } from './engine-diagnostics';
export type { OutputRoutingResult } from './output-routing';
export type { PlayableCue, PlayOptions, Voice } from './voice-playback';

export interface PausedState {
  cueId: string;
  buffer: AudioBuffer;
  start: number;
  end: number;
  looping: boolean;
  position: number;
  fx?: CueEffects;
  fadeOutSec: number;
}

const noop = (): void => {};

function defaultOutputElement(): OutputElement {
  return document.createElement('audio') as unknown as OutputElement;
}

function defaultMediaDevices(): DeviceEvents | null {
  const devices = (globalThis as { navigator?: { mediaDevices?: unknown } }).navigator?.mediaDevices;
  return devices && typeof (devices as DeviceEvents).addEventListener === 'function' ? (devices as DeviceEvents) : null;
}

/**
 * Plays one cue at a time through its effect chain and the master chain, and keeps its
 * audio context healthy over the hours of a show. Every transport call is synchronous and
 * never throws: a failure is reported through the diagnostic handler.
 */
export class AudioEngine {
  pausedState: PausedState | null = null;

  readonly #diagnostics = new EngineDiagnostics();
  readonly #voices: VoicePlayback;
  readonly #master: MasterChain;
  readonly #effects: EffectChains;
  readonly #routing: OutputRouting;
  readonly #health: ContextHealth;

  constructor(options: AudioEngineOptions = {}) {
    const clock = options.clock ?? systemClock;
    this.#voices = new VoicePlayback({
      clock,
      diagnostics: this.#diagnostics,
      // The context in use says how long its first sound must wait.
      earliestStart: () => this.#health.earliestStart,
    });
    this.#effects = new EffectChains(clock, this.#diagnostics);
    this.#master = new MasterChain({
      clock,
      diagnostics: this.#diagnostics,
      loadCompressor: options.loadCompressor ?? loadWorkletCompressor,
      soundingVoice: () => this.node,
    });
    this.#routing = new OutputRouting({
      createOutputElement: options.createOutputElement ?? defaultOutputElement,
      mediaElementsSelectOutput:
        options.mediaElementsSelectOutput ?? hasSinkSelection((globalThis as OutputSelectionScope).HTMLMediaElement?.prototype),
    });
    this.#health = new ContextHealth({
      createContext: options.createContext ?? (() => new AudioContext()),
      clock,
      mediaDevices: options.mediaDevices === undefined ? defaultMediaDevices() : options.mediaDevices,
      diagnostics: this.#diagnostics,
      routing: this.#routing,
      host: this.#contextHost(),
      earliestStart: {
        first: Math.max(0, finite(options.earliestStartSeconds, 0)),
        later: Math.max(0, finite(options.laterEarliestStartSeconds, 0)),
      },
    });
  }

  // The fields the engine has always shown, each kept by the collaborator it belongs to:
  // the voice, the context's health and routing, the master chain, the effect chains.
  get node(): Voice | null { return this.#voices.voice; }
  set node(value) { this.#voices.voice = value; }
  get fadeSeconds(): number { return this.#voices.fadeSeconds; }
  set fadeSeconds(value) { this.#voices.fadeSeconds = value; }
  get _fallsEndAt(): number { return this.#voices.fallsEndAt; }
  set _fallsEndAt(value) { this.#voices.fallsEndAt = value; }

  get ctx(): EngineAudioContext | null { return this.#health.ctx; }
  set ctx(value) { this.#health.ctx = value; }
  get _contextSuspect(): string | null { return this.#health.suspect; }
  set _contextSuspect(value) { this.#health.suspect = value; }
  get _desiredOutputDeviceId(): string | null { return this.#routing.desiredDeviceId; }
  set _desiredOutputDeviceId(value) { this.#routing.desiredDeviceId = value; }

  get masterGain(): GainNode | null { return this.#master.masterGain; }
  set masterGain(value) { this.#master.masterGain = value; }
  get autoLevelGain(): GainNode | null { return this.#master.autoLevelGain; }
  set autoLevelGain(value) { this.#master.autoLevelGain = value; }
  get analyser(): AnalyserNode | null { return this.#master.analyser; }
  set analyser(value) { this.#master.analyser = value; }
  get compressor(): MasterCompressor | null { return this.#master.compressor; }
  set compressor(value) { this.#master.compressor = value; }
  get outputGain(): GainNode | null { return this.#master.outputGain; }
  set outputGain(value) { this.#master.outputGain = value; }
  get autoLevelEnabled(): boolean { return this.#master.autoLevelEnabled; }
  set autoLevelEnabled(value) { this.#master.autoLevelEnabled = value; }
  get autoLevelDb(): number { return this.#master.autoLevelDb; }
  set autoLevelDb(value) { this.#master.autoLevelDb = value; }
  get _masterVolumePct(): number { return this.#master.volumePct; }
  set _masterVolumePct(value) { this.#master.volumePct = value; }
  get _peakBuf(): Float32Array<ArrayBuffer> | null { return this.#master.peakBuf; }
  set _peakBuf(value) { this.#master.peakBuf = value; }
  get _outputGate(): OutputGate | null { return this.#master.gate; }
  set _outputGate(value) { this.#master.gate = value; }
  get _compressorReady(): Promise<void> { return this.#master.compressorReady; }
  set _compressorReady(value) { this.#master.compressorReady = value; }

  get _impulseCache(): Map<number, AudioBuffer> { return this.#effects.impulseCache; }
  set _impulseCache(value) { this.#effects.impulseCache = value; }

  /** True where the audio context, or at least a media element, can pick its output device. */
  static isOutputDeviceSelectionSupported(scope: OutputSelectionScope = globalThis as OutputSelectionScope): boolean {
    return hasSinkSelection(scope.AudioContext?.prototype) || hasSinkSelection(scope.HTMLMediaElement?.prototype);
  }

  // ---- context, health watch, routing: kept by ContextHealth and OutputRouting --------

  /** The current context, made, replaced or resumed as needed; null only when the platform refuses to make one. */
  ensureContext(): EngineAudioContext | null { return this.#health.ensure(); }
  _ensureContext(): EngineAudioContext { return this.#health.ensureOrThrow(); }
  onDiagnostic(handler: DiagnosticHandler | null): void { this.#diagnostics.handler = handler; }

  /** Unexpected platform failures inside a call that must not throw. */
  _reportFailure(operation: string, error: unknown): void { this.#diagnostics.failure(operation, error); }

  /** Replaces the context now, whatever sounds; a paused cue stays paused. */
  rebuildContext(reason: string): void { this.#health.rebuild(reason); }

  /** The operator's repair: a sounding cue carries on from where it was in a fresh context. */
  recover(): void { this._replaceKeepingVoice('manual'); }

  _replaceKeepingVoice(reason: string): void {
    const sounding = this.node !== null;
    if (sounding) this.pause();
    this.rebuildContext(reason);
    if (sounding) this.resume();
  }

  setOutputDevice(deviceId: string | null): Promise<OutputRoutingResult> { return this.#routing.setDevice(deviceId); }

  /** What lives in the context besides its health: built with it, silenced and dropped when it is replaced. */
  #contextHost(): ContextHost {
    return {
      sounding: () => this.node !== null,
      build: (ctx, replacing) => {
        this.#effects.contextMade(ctx);
        return this.#master.build(ctx, replacing);
      },
      silence: () => {
        this._killSource(this.fadeSeconds);
        return this._fallsEndAt;
      },
      drop: () => {
        this.#master.drop();
        this.#effects.contextDropped();
      },
      replaceKeepingVoice: (reason) => this._replaceKeepingVoice(reason),
    };
  }

  // ---- master chain and auto-leveller: kept by MasterChain -----------------------------

  _autoLevelTick(): void { this.#master.autoLevelTick(); }
  setAutoLevelEnabled(enabled: boolean): void { this.#master.setAutoLevelEnabled(enabled); }
  setMasterVolume(percent: number): void { this.#master.setVolume(percent); }

  // ---- effect chain: built by EffectChains ---------------------------------------------

  _buildFxChain(
    ctx: BaseAudioContext,
    input: AudioNode,
    envelope: GainNode,
    fx: CueEffects | undefined,
  ): { output: AudioNode; cleanup: () => void } {
    return this.#effects.build(ctx, input, envelope, fx);
  }

  /** A show was opened: the costly nodes its cues' effects use are made ahead of its GOs. */
  prepareShowEffects(effects: Iterable<CueEffects | undefined>): void { this.#effects.prepare(effects, true); }

  /** The next GO's cue: what its effects need is made ahead too, should an edit have added it. */
  prepareCueEffects(fx: CueEffects | undefined): void { this.#effects.prepare([fx], false); }

  _buildDistortion(ctx: BaseAudioContext, fx: DistortionEffect): EffectStage { return this.#effects.distortion(ctx, fx); }

  _buildEq(ctx: BaseAudioContext, fx: EqEffect): EffectStage | null { return this.#effects.eq(ctx, fx); }

  // ---- voice and transport ------------------------------------------------------------

  /** Consumes the bytes; rejects with the decoder's own error. */
  async decode(bytes: ArrayBuffer): Promise<AudioBuffer> {
    const ctx = this._ensureContext();
    return await ctx.decodeAudioData(bytes);
  }

  setFadeSeconds(seconds: number): void {
    if (!Number.isFinite(seconds)) return;
    // A declick shorter than a few milliseconds would click again.
    this.fadeSeconds = Math.max(0.005, seconds);
  }

  onEnded(handler: ((cueId: string) => void) | null): void { this.#voices.endedHandler = handler; }

  play(cue: PlayableCue, buffer: AudioBuffer, options?: PlayOptions): void {
    try {
      this._play(cue, buffer, options);
    } catch (error) {
      this._reportFailure('play', error);
    }
  }

  _play(cue: PlayableCue, buffer: AudioBuffer, options: PlayOptions | undefined): void {
    this._killSource(this.fadeSeconds);
    const ctx = this.ensureContext();
    const master = this.masterGain;
    if (!ctx || !master) return;
    this.pausedState = null;
    this.#health.noteSound();
    this.#voices.start(ctx, cue, buffer, options?.resumeAt, {
      master,
      chain: (input, envelope) => this._buildFxChain(ctx, input, envelope, cue.fx),
      hold: () => this._outputGate?.hold() ?? noop,
    });
  }

  _currentBufferPos(voice: Voice): number { return this.#voices.position(voice); }

  /** Silences the voice with the declick alone; a killed voice never reports an end. */
  _killSource(seconds: number): void { this.#voices.kill(seconds); }

  pause(): PausedState | null {
    try {
      const voice = this.node;
      if (!voice || !this.ctx) return null;
      const paused: PausedState = {
        cueId: voice.cueId,
        buffer: voice.buffer,
        start: voice.start,
        end: voice.end,
        looping: voice.looping,
        position: this._currentBufferPos(voice),
        fx: voice.fx,
        fadeOutSec: voice.fadeOutSec,
      };
      this.pausedState = paused;
      this._killSource(this.fadeSeconds);
      return { ...paused };
    } catch (error) {
      this._reportFailure('pause', error);
      return null;
    }
  }

  resume(): boolean {
    const paused = this.pausedState;
    if (!paused) return false;
    // No fadeInSec: a resumed voice never fades in.
    this.play(
      { id: paused.cueId, start: paused.start, end: paused.end, loop: paused.looping, fx: paused.fx, fadeOutSec: paused.fadeOutSec },
      paused.buffer,
      { resumeAt: paused.position },
    );
    return true;
  }

  stop(): void {
    try {
      this._killSource(this.fadeSeconds);
    } catch (error) {
      this._reportFailure('stop', error);
    }
    this.pausedState = null;
  }

  seekToFraction(fraction: number): boolean {
    const x = clamp(finite(fraction, 0), 0, 1);
    const target = this.node ?? this.pausedState;
    if (!target) return false;
    this.play(
      { id: target.cueId, start: target.start, end: target.end, loop: target.looping, fx: target.fx, fadeOutSec: target.fadeOutSec },
      target.buffer,
      { resumeAt: target.start + x * (target.end - target.start) },
    );
    return true;
  }

  setLoopLive(cueId: string, loop: boolean): boolean {
    try {
      const looping = Boolean(loop);
      if (this.pausedState && this.pausedState.cueId === cueId) {
        this.pausedState.looping = looping;
        return true;
      }
      const voice = this.node;
      if (!voice || voice.cueId !== cueId || !this.ctx) return false;
      const now = voice.source.context.currentTime;
      if (voice.posBaseAt > now) {
        // Held back and not sounding yet: started again, as it was but for the loop.
        const { cueId: id, start, end, fx, fadeInSec, fadeOutSec } = voice;
        this._play({ id, start, end, loop: looping, fx, fadeInSec, fadeOutSec }, voice.buffer, { resumeAt: voice.posBase });
        return true;
      }
      this.#voices.changeLoop(voice, looping, now);
      return true;
    } catch (error) {
      this._reportFailure('setLoopLive', error);
      return false;
    }
  }

  getStatus(): PlaybackStatus {
    const voice = this.node;
    if (voice) {
      let position = 0;
      try {
        position = this._currentBufferPos(voice) - voice.start;
      } catch {
        // a broken context reports the start; the health watch will replace it
      }
      return {
        cueId: voice.cueId,
        playing: true,
        paused: false,
        position,
        duration: voice.end - voice.start,
        looping: voice.looping,
        skipAutoLevel: voice.skipAutoLevel,
        autoLevelDb: this.autoLevelDb,
      };
    }
    const paused = this.pausedState;
    if (paused) {
      return {
        cueId: paused.cueId,
        playing: false,
        paused: true,
        position: paused.position - paused.start,
        duration: paused.end - paused.start,
        looping: paused.looping,
        skipAutoLevel: false,
        autoLevelDb: this.autoLevelDb,
      };
    }
    return { ...IDLE_STATUS, autoLevelDb: this.autoLevelDb };
  }
}
