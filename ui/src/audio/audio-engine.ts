import type { ChorusEffect, CueEffects, DelayEffect, DistortionEffect, EffectKind, EqEffect, ReverbEffect } from '../model/cue';
import type { PlaybackStatus } from '../model/playback-status';
import { IDLE_STATUS } from '../model/playback-status';
import { clamp } from '../i18n/clamp';
import type {
  AudioEngineOptions,
  DeviceEvents,
  EngineAudioContext,
  OutputElement,
  OutputSelectionScope,
  WallClock,
} from './audio-platform';
import { hasSinkSelection, systemClock } from './audio-platform';
import { finite } from './finite';
import { loadWorkletCompressor } from './master-compressor';
import type { MasterCompressor } from './master-compressor';
import { MasterChain } from './master-chain';
import type { EffectNodePool } from './effect-node-pool';
import { EffectChains } from './effect-chains';
import type { OutputGate } from './output-gate';
import { ContextHealth } from './context-health';
import type { ContextHost } from './context-health';
import { EngineDiagnostics } from './engine-diagnostics';
import type { DiagnosticHandler, DiagnosticLevel } from './engine-diagnostics';
import { OutputRouting } from './output-routing';
import type { OutputRoutingResult } from './output-routing';
import type { EffectStage } from './effect-stage';
import { fallToZeroAt, holdParamAt, rampParamTo, setParamAt } from './param-course';

const SHORT_CUE_SECONDS = 5;

/** How much longer than the earliest start a held-back voice waits for its clock, and how often it looks. */
const HELD_START_PATIENCE_S = 5;
const HELD_START_POLL_MS = 20;

/** What `play` reads of a cue; `resume`, `seekToFraction` and live trims pass such records. */
export interface PlayableCue {
  id: string;
  loop: boolean;
  start?: number;
  end?: number | null;
  fadeInSec?: number;
  fadeOutSec?: number;
  fx?: CueEffects;
}

export interface PlayOptions {
  /** Buffer position (seconds) to start at; the trim start when absent. */
  resumeAt?: number;
}

/** The one voice that sounds. */
export interface Voice {
  source: AudioBufferSourceNode;
  /** Declick gain: the first node after the source. */
  gain: GainNode;
  /** Fade envelope; it is the chain's `fade` stage. */
  envelopeGain: GainNode;
  fxCleanup: () => void;
  cueId: string;
  buffer: AudioBuffer;
  start: number;
  end: number;
  looping: boolean;
  /** Buffer position at audio-clock time `posBaseAt`. */
  posBase: number;
  posBaseAt: number;
  stopTimer: unknown;
  skipAutoLevel: boolean;
  fadeInSec: number;
  fadeOutSec: number;
  fx?: CueEffects;
}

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

export type { OutputRoutingResult } from './output-routing';
export type { DiagnosticHandler, DiagnosticLevel } from './engine-diagnostics';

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
  fadeSeconds = 0.06;
  node: Voice | null = null;
  pausedState: PausedState | null = null;
  _onEndedCb: ((cueId: string) => void) | null = null;
  /** Wall-clock time by which every declick fall started so far has ended. */
  _fallsEndAt = 0;

  readonly #clock: WallClock;
  readonly #diagnostics = new EngineDiagnostics();
  readonly #master: MasterChain;
  readonly #effects: EffectChains;
  readonly #routing: OutputRouting;
  readonly #health: ContextHealth;

  constructor(options: AudioEngineOptions = {}) {
    this.#clock = options.clock ?? systemClock;
    this.#effects = new EffectChains(this.#clock, this.#diagnostics);
    this.#master = new MasterChain({
      clock: this.#clock,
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
      clock: this.#clock,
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

  // Fields as the engine has always shown them, each kept by the collaborator it belongs to.
  get ctx(): EngineAudioContext | null { return this.#health.ctx; }
  set ctx(value) { this.#health.ctx = value; }
  get _contextSuspect(): string | null { return this.#health.suspect; }
  set _contextSuspect(value) { this.#health.suspect = value; }
  get _contextCreatedAt(): number { return this.#health.createdAt; }
  set _contextCreatedAt(value) { this.#health.createdAt = value; }
  get _lastSoundAt(): number { return this.#health.lastSoundAt; }
  set _lastSoundAt(value) { this.#health.lastSoundAt = value; }
  get _heartbeatTimer(): unknown { return this.#health.heartbeatTimer; }
  set _heartbeatTimer(value) { this.#health.heartbeatTimer = value; }
  get _lastHeartbeatAt(): number { return this.#health.lastHeartbeatAt; }
  set _lastHeartbeatAt(value) { this.#health.lastHeartbeatAt = value; }
  get _silentBeats(): number { return this.#health.silentBeats; }
  set _silentBeats(value) { this.#health.silentBeats = value; }
  get _beatAudioTime(): number { return this.#health.beatAudioTime; }
  set _beatAudioTime(value) { this.#health.beatAudioTime = value; }
  get _deviceListenerAttached(): boolean { return this.#health.deviceListenerAttached; }
  set _deviceListenerAttached(value) { this.#health.deviceListenerAttached = value; }
  get _desiredOutputDeviceId(): string | null { return this.#routing.desiredDeviceId; }
  set _desiredOutputDeviceId(value) { this.#routing.desiredDeviceId = value; }
  get _mediaDest(): MediaStreamAudioDestinationNode | null { return this.#routing.mediaDest; }
  set _mediaDest(value) { this.#routing.mediaDest = value; }
  get _outputEl(): OutputElement | null { return this.#routing.outputEl; }
  set _outputEl(value) { this.#routing.outputEl = value; }
  get _onDiagnosticCb(): DiagnosticHandler | null { return this.#diagnostics.handler; }
  set _onDiagnosticCb(value) { this.#diagnostics.handler = value; }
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
  get _autoLevelTimer(): unknown { return this.#master.autoLevelTimer; }
  set _autoLevelTimer(value) { this.#master.autoLevelTimer = value; }
  get _outputGate(): OutputGate | null { return this.#master.gate; }
  set _outputGate(value) { this.#master.gate = value; }
  get _nextCompressor(): AudioNode | null { return this.#master.nextCompressor; }
  set _nextCompressor(value) { this.#master.nextCompressor = value; }
  get _compressorReady(): Promise<void> { return this.#master.compressorReady; }
  set _compressorReady(value) { this.#master.compressorReady = value; }
  get _impulseCache(): Map<number, AudioBuffer> { return this.#effects.impulseCache; }
  set _impulseCache(value) { this.#effects.impulseCache = value; }
  get _distortionCurve(): Float32Array<ArrayBuffer> | null { return this.#effects.distortionCurve; }
  set _distortionCurve(value) { this.#effects.distortionCurve = value; }
  get _effectNodes(): EffectNodePool | null { return this.#effects.nodes; }
  set _effectNodes(value) { this.#effects.nodes = value; }

  /** True where the audio context, or at least a media element, can pick its output device. */
  static isOutputDeviceSelectionSupported(scope: OutputSelectionScope = globalThis as OutputSelectionScope): boolean {
    return hasSinkSelection(scope.AudioContext?.prototype) || hasSinkSelection(scope.HTMLMediaElement?.prototype);
  }

  // ---- context, health watch, routing: kept by ContextHealth and OutputRouting --------

  /** The current context, made, replaced or resumed as needed; null only when the platform refuses to make one. */
  ensureContext(): EngineAudioContext | null {
    return this.#health.ensure();
  }

  _ensureContext(): EngineAudioContext {
    return this.#health.ensureOrThrow();
  }

  _buildContext(): void {
    this.#health.build();
  }

  _resume(ctx: EngineAudioContext): void {
    this.#health.resume(ctx);
  }

  onDiagnostic(handler: DiagnosticHandler | null): void {
    this.#diagnostics.handler = handler;
  }

  _diag(level: DiagnosticLevel, message: string, context: Record<string, unknown>): void {
    this.#diagnostics.send(level, message, context);
  }

  /** Unexpected platform failures inside a call that must not throw. */
  _reportFailure(operation: string, error: unknown): void {
    this.#diagnostics.failure(operation, error);
  }

  _markSuspect(reason: string): void {
    this.#health.markSuspect(reason);
  }

  _startHealthWatch(): void {
    this.#health.startWatch();
  }

  _heartbeat(): void {
    this.#health.heartbeat();
  }

  /** Replaces the context now, whatever sounds; a paused cue stays paused. */
  rebuildContext(reason: string): void {
    this.#health.rebuild(reason);
  }

  /** The operator's repair: a sounding cue carries on from where it was in a fresh context. */
  recover(): void {
    this._replaceKeepingVoice('manual');
  }

  _replaceKeepingVoice(reason: string): void {
    const sounding = this.node !== null;
    if (sounding) this.pause();
    this.rebuildContext(reason);
    if (sounding) this.resume();
  }

  _keepVoiceSounding(ctx: EngineAudioContext): void {
    this.#health.keepVoiceSounding(ctx);
  }

  setOutputDevice(deviceId: string | null): Promise<OutputRoutingResult> {
    return this.#routing.setDevice(deviceId);
  }

  _applyOutputRouting(): Promise<OutputRoutingResult> {
    return this.#routing.apply();
  }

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

  _buildMasterChain(ctx: EngineAudioContext): void {
    this.#master.build(ctx);
  }

  _loadOwnCompressor(ctx: EngineAudioContext): void {
    this.#master.loadOwnCompressor(ctx);
  }

  _swapCompressor(): void {
    this.#master.swapCompressor();
  }

  _compressorFailed(ctx: EngineAudioContext, failed: AudioNode): void {
    this.#master.compressorFailed(ctx, failed);
  }

  _startAutoLeveler(): void {
    this.#master.startAutoLeveler();
  }

  _autoLevelTick(): void {
    this.#master.autoLevelTick();
  }

  setAutoLevelEnabled(enabled: boolean): void {
    this.#master.setAutoLevelEnabled(enabled);
  }

  setMasterVolume(percent: number): void {
    this.#master.setVolume(percent);
  }

  // ---- effect chain: built by EffectChains ---------------------------------------------

  _buildFxChain(ctx: BaseAudioContext, input: AudioNode, envelope: GainNode, fx: CueEffects | undefined): { output: AudioNode; cleanup: () => void } {
    return this.#effects.build(ctx, input, envelope, fx);
  }

  _buildStage(ctx: BaseAudioContext, kind: Exclude<EffectKind, 'fade'>, fx: CueEffects): EffectStage | null {
    return this.#effects.buildStage(ctx, kind, fx);
  }

  _buildDistortion(ctx: BaseAudioContext, fx: DistortionEffect): EffectStage {
    return this.#effects.distortion(ctx, fx);
  }

  _buildChorus(ctx: BaseAudioContext, fx: ChorusEffect): EffectStage {
    return this.#effects.chorus(ctx, fx);
  }

  _buildDelay(ctx: BaseAudioContext, fx: DelayEffect): EffectStage {
    return this.#effects.delay(ctx, fx);
  }

  _buildReverb(ctx: BaseAudioContext, fx: ReverbEffect): EffectStage {
    return this.#effects.reverb(ctx, fx);
  }

  _withPooledNode<T extends AudioNode>(
    ctx: BaseAudioContext,
    key: string,
    tailSeconds: number,
    make: () => T,
    build: (node: T) => EffectStage,
  ): EffectStage {
    return this.#effects.withPooledNode(ctx, key, tailSeconds, make, build);
  }

  _buildEq(ctx: BaseAudioContext, fx: EqEffect): EffectStage | null {
    return this.#effects.eq(ctx, fx);
  }

  _getDistortionCurve(): Float32Array<ArrayBuffer> {
    return this.#effects.curve();
  }

  _buildImpulse(ctx: BaseAudioContext, size: number): AudioBuffer {
    return this.#effects.impulse(ctx, size);
  }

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

  onEnded(handler: ((cueId: string) => void) | null): void {
    this._onEndedCb = handler;
  }

  play(cue: PlayableCue, buffer: AudioBuffer, options?: PlayOptions): void {
    try {
      this._play(cue, buffer, options);
    } catch (error) {
      this._reportFailure('play', error);
    }
  }

  _play(cue: PlayableCue, buffer: AudioBuffer, options: PlayOptions | undefined): void {
    const f = this.fadeSeconds;
    this._killSource(f);
    const ctx = this.ensureContext();
    const master = this.masterGain;
    if (!ctx || !master) return;
    this.pausedState = null;
    this.#health.noteSound();

    const length = buffer.duration;
    const start = clamp(finite(cue.start, 0), 0, length);
    const end = cue.end === null || cue.end === undefined ? length : clamp(finite(cue.end, length), start + 0.01, length);
    const resumeAt = options?.resumeAt;
    const from = resumeAt === undefined ? start : clamp(finite(resumeAt, start), start, end);
    const looping = Boolean(cue.loop);

    const source = ctx.createBufferSource();
    source.buffer = buffer;
    const declick = ctx.createGain();
    declick.gain.value = 0;
    source.connect(declick);
    const envelope = ctx.createGain();
    envelope.gain.value = 1;
    let chain: { output: AudioNode; cleanup: () => void };
    try {
      chain = this._buildFxChain(ctx, declick, envelope, cue.fx);
      chain.output.connect(master);
    } catch (error) {
      source.disconnect();
      declick.disconnect();
      envelope.disconnect();
      throw error;
    }

    const t0 = Math.max(ctx.currentTime, this.#health.earliestStart);
    setParamAt(declick.gain, 0, t0);
    rampParamTo(declick.gain, 1, t0 + f);

    const fadeApplies = cue.fx?.fade?.on !== false;
    const fadeIn = fadeApplies ? Math.max(0, finite(cue.fadeInSec, 0)) : 0;
    // Only a start at the head of the region fades in; later starts are at full level at once.
    if (fadeIn > 0 && Math.abs(from - start) < 0.05) {
      setParamAt(envelope.gain, 0, t0);
      rampParamTo(envelope.gain, 1, t0 + fadeIn);
    } else {
      setParamAt(envelope.gain, 1, t0);
    }

    // An empty loop region would make the source loop the whole buffer; it repeats nothing instead.
    source.loop = looping && end > start;
    source.loopStart = start;
    source.loopEnd = end;
    source.start(t0, from);
    const releaseOutput = this._outputGate?.hold() ?? noop;

    const voice: Voice = {
      source,
      gain: declick,
      envelopeGain: envelope,
      fxCleanup: () => {
        try {
          chain.cleanup();
          source.disconnect();
          declick.disconnect();
          envelope.disconnect();
        } finally {
          releaseOutput();
        }
      },
      cueId: cue.id,
      buffer,
      start,
      end,
      looping,
      posBase: from,
      posBaseAt: t0,
      stopTimer: null,
      skipAutoLevel: !looping && end - start < SHORT_CUE_SECONDS,
      fadeInSec: finite(cue.fadeInSec, 0),
      fadeOutSec: fadeApplies ? Math.max(0, finite(cue.fadeOutSec, 0)) : 0,
      fx: cue.fx,
    };
    this.node = voice;
    source.onended = () => {
      if (this.node !== voice) return;
      this.node = null;
      if (voice.stopTimer !== null) this.#clock.clearTimeout(voice.stopTimer);
      voice.stopTimer = null;
      try {
        voice.fxCleanup();
      } catch {
        // the nodes are released either way
      }
      this._callEnded(voice.cueId);
    };
    if (!looping) this._scheduleTail(voice);
  }

  _callEnded(cueId: string): void {
    try {
      this._onEndedCb?.(cueId);
    } catch (error) {
      this._reportFailure('onEnded', error);
    }
  }

  _currentBufferPos(voice: Voice): number {
    // A voice held back to a later start stands at its first sample until then.
    const elapsed = Math.max(0, voice.source.context.currentTime - voice.posBaseAt);
    if (voice.looping) {
      const span = Math.max(0.02, voice.end - voice.start);
      const offset = (voice.posBase - voice.start + elapsed) % span;
      return voice.start + (offset < 0 ? offset + span : offset);
    }
    return Math.min(voice.posBase + elapsed, voice.end);
  }

  /** Falls to silence at the end point, then stops the source by wall-clock time. */
  _scheduleTail(voice: Voice): void {
    const f = this.fadeSeconds;
    const clockNow = voice.source.context.currentTime;
    const now = Math.max(clockNow, voice.posBaseAt);
    const remaining = Math.max(0, voice.end - this._currentBufferPos(voice));
    fallToZeroAt(voice.gain.gain, now + remaining, f, clockNow);

    if (voice.fadeOutSec > 0) {
      const endPoint = now + remaining;
      // Up to the fall the envelope keeps its course (a running fade-in, a live loop's return to 1).
      holdParamAt(voice.envelopeGain.gain, Math.max(now, endPoint - voice.fadeOutSec), clockNow);
      rampParamTo(voice.envelopeGain.gain, 0, endPoint);
    }

    if (voice.stopTimer !== null) this.#clock.clearTimeout(voice.stopTimer);
    voice.stopTimer = null;
    this._armStop(voice, now + remaining + f, 0);
  }

  /**
   * Stops the source when the audio clock says `stopAt`, with a wall-clock timer, so a stalled
   * clock cannot keep a finished cue "playing" for ever. A voice held back to a later start waits
   * for the clock to get there first: meanwhile the clock may stand still or start late, so
   * no wall-clock time can be told for its end until it sounds.
   */
  _armStop(voice: Voice, stopAt: number, waitedMs: number): void {
    const clockNow = voice.source.context.currentTime;
    // A clock that never gets there is a dead context; the cue ends all the same.
    if (voice.posBaseAt > clockNow && waitedMs < (this.#health.earliestStart + HELD_START_PATIENCE_S) * 1000) {
      voice.stopTimer = this.#clock.setTimeout(() => {
        voice.stopTimer = null;
        if (this.node === voice) this._armStop(voice, stopAt, waitedMs + HELD_START_POLL_MS);
      }, HELD_START_POLL_MS);
      return;
    }
    voice.stopTimer = this.#clock.setTimeout(() => {
      voice.stopTimer = null;
      // A clock that runs has the say, however slow it is against the wall clock: the rest of
      // the fall is waited for. Only a clock that stood still since is taken for dead.
      const clockThen = voice.source.context.currentTime;
      if (this.node === voice && clockThen < stopAt && clockThen > clockNow) {
        this._armStop(voice, stopAt, waitedMs);
        return;
      }
      try {
        voice.source.stop();
      } catch {
        // already stopped
      }
    }, Math.max(0, stopAt - clockNow) * 1000 + 30);
  }

  /** Silences the voice with the declick alone; a killed voice never reports an end. */
  _killSource(seconds: number): void {
    const voice = this.node;
    if (!voice) return;
    this.node = null;
    if (voice.stopTimer !== null) this.#clock.clearTimeout(voice.stopTimer);
    voice.stopTimer = null;
    voice.source.onended = null;
    this._fallsEndAt = Math.max(this._fallsEndAt, this.#clock.now() + (seconds + 0.02) * 1000);
    try {
      const now = voice.source.context.currentTime;
      // A cue that does not loop already falls to silence at its end point; sooner than a new fall would.
      const endAt = voice.looping ? Infinity : voice.posBaseAt + (voice.end - voice.posBase);
      if (endAt > now + seconds) {
        holdParamAt(voice.gain.gain, now, now);
        rampParamTo(voice.gain.gain, 0, now + seconds);
      }
      try {
        voice.source.stop(now + seconds + 0.02);
      } catch {
        // already stopped
      }
    } catch (error) {
      this._reportFailure('stop', error);
    }
    // Reverb and delay tails ring on in their stages until the release.
    this.#clock.setTimeout(() => {
      try {
        voice.fxCleanup();
      } catch {
        // the nodes are released either way
      }
    }, (seconds + 0.05) * 1000);
  }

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
      voice.posBase = this._currentBufferPos(voice);
      voice.posBaseAt = now;
      voice.looping = looping;
      voice.source.loopStart = voice.start;
      voice.source.loopEnd = voice.end;
      voice.source.loop = looping && voice.end > voice.start;
      voice.skipAutoLevel = !looping && voice.end - voice.start < SHORT_CUE_SECONDS;
      if (voice.stopTimer !== null) this.#clock.clearTimeout(voice.stopTimer);
      voice.stopTimer = null;
      // Back to full level within the declick time, so switching the loop on rescues a fading tail.
      for (const param of [voice.gain.gain, voice.envelopeGain.gain]) {
        holdParamAt(param, now, now);
        rampParamTo(param, 1, now + this.fadeSeconds);
      }
      if (!looping) this._scheduleTail(voice);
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
