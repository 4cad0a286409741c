import { clamp } from '../model/clamp';
import type { EngineAudioContext, WallClock } from './audio-platform';
import type { EngineDiagnostics } from './engine-diagnostics';
import { makePlatformCompressor, replaceCompressor } from './master-compressor';
import type { CompressorLoader, MasterCompressor } from './master-compressor';
import { OutputGate } from './output-gate';

const TARGET_LEVEL_DB = -20;
const MAX_AUTO_LEVEL_DB = 10;
const MAX_LEVEL_STEP_DB = 0.4;
const AUTO_LEVEL_TICK_MS = 150;
const SILENCE_RMS = 0.0001;

export interface MasterChainOptions {
  clock: WallClock;
  diagnostics: EngineDiagnostics;
  loadCompressor: CompressorLoader;
  /** The voice that sounds now (null when none does); the leveller leaves one marked `skipAutoLevel` alone. */
  soundingVoice: () => { skipAutoLevel: boolean } | null;
}

/**
 * The one chain every voice ends in, built anew with each context: the auto-leveller and its
 * meter, the compressor, the master volume and the gate to the output. The leveller's gain,
 * its switch and the volume outlive the contexts and carry over into the next one.
 */
export class MasterChain {
  /** Input of the chain; every voice's effect chain ends here. */
  masterGain: GainNode | null = null;
  autoLevelGain: GainNode | null = null;
  /** The leveller's meter. */
  analyser: AnalyserNode | null = null;
  compressor: MasterCompressor | null = null;
  /** The master volume, last node of the chain. */
  outputGain: GainNode | null = null;
  autoLevelEnabled = true;
  autoLevelDb = 0;
  volumePct = 100;
  /** The leveller's sample buffer, one per context. */
  peakBuf: Float32Array<ArrayBuffer> | null = null;
  autoLevelTimer: unknown = null;
  /** Connects `outputGain` to its target only while a voice may sound. */
  gate: OutputGate | null = null;
  /** Our own compressor, loaded for the current context and waiting for the output to fall idle. */
  nextCompressor: AudioNode | null = null;
  /** Settles once the current context's own compressor has loaded (or could not be). */
  compressorReady: Promise<void> = Promise.resolve();
  #ctx: EngineAudioContext | null = null;
  /** Our own compressor waits for the output to fall idle before it is even loaded. */
  #loadWhenIdle = false;

  readonly #clock: WallClock;
  readonly #diagnostics: EngineDiagnostics;
  readonly #loadCompressor: CompressorLoader;
  readonly #soundingVoice: () => { skipAutoLevel: boolean } | null;

  constructor(options: MasterChainOptions) {
    this.#clock = options.clock;
    this.#diagnostics = options.diagnostics;
    this.#loadCompressor = options.loadCompressor;
    this.#soundingVoice = options.soundingVoice;
  }

  /**
   * Builds the chain in a new context; answers the gate its output goes through. Loading an
   * audio-worklet module into a context made a moment ago holds back the context's first
   * sound in WebKitGTK by a tenth of a second or more (bench/key-to-sound/context-order.sh,
   * worklet=1), so a context that replaces another, whose cue may have to sound at once,
   * loads our compressor only once its output has first fallen idle.
   */
  build(ctx: EngineAudioContext, replacing = false): OutputGate {
    this.#ctx = ctx;
    const master = ctx.createGain();
    master.gain.value = 1;
    const autoLevel = ctx.createGain();
    // A rebuilt context starts where the leveller had got to.
    autoLevel.gain.value = 10 ** (this.autoLevelDb / 20);
    const analyser = ctx.createAnalyser();
    analyser.fftSize = 1024;
    const compressor = makePlatformCompressor(ctx);
    const out = ctx.createGain();
    out.gain.value = this.volumePct / 100;
    master.connect(autoLevel);
    autoLevel.connect(analyser);
    analyser.connect(compressor);
    compressor.connect(out);
    const gate = new OutputGate(out, this.#clock, () => {
      if (this.gate !== gate) return;
      if (this.#loadWhenIdle) {
        this.#loadWhenIdle = false;
        this.loadOwnCompressor(ctx);
        return;
      }
      this.swapCompressor();
    });
    gate.route(ctx.destination);
    this.gate = gate;
    this.masterGain = master;
    this.autoLevelGain = autoLevel;
    this.analyser = analyser;
    this.compressor = compressor;
    this.outputGain = out;
    this.peakBuf = new Float32Array(analyser.fftSize);
    this.startAutoLeveler();
    this.#loadWhenIdle = replacing;
    if (replacing) {
      this.nextCompressor = null;
      this.compressorReady = Promise.resolve();
    } else {
      this.loadOwnCompressor(ctx);
    }
    return gate;
  }

  /** The context is being replaced: the leveller stops and the nodes go with it. */
  drop(): void {
    if (this.autoLevelTimer !== null) this.#clock.clearInterval(this.autoLevelTimer);
    this.autoLevelTimer = null;
    this.#ctx = null;
    this.masterGain = null;
    this.autoLevelGain = null;
    this.analyser = null;
    this.compressor = null;
    this.outputGain = null;
    this.gate = null;
    this.nextCompressor = null;
    this.#loadWhenIdle = false;
  }

  /**
   * The platform's compressor delays everything by a few milliseconds of look-ahead, so our
   * own processor, with the same law and none, takes its place as soon as it has loaded.
   */
  loadOwnCompressor(ctx: EngineAudioContext): void {
    let pending: Promise<AudioNode> | null = null;
    try {
      pending = this.#loadCompressor(ctx);
    } catch (error) {
      this.#diagnostics.failure('compressor', error);
    }
    this.nextCompressor = null;
    if (!pending) {
      this.compressorReady = Promise.resolve();
      return;
    }
    this.compressorReady = pending.then(
      (node) => {
        if (this.#ctx !== ctx) return;
        // The handler property, not a listener: some engines name the event they send it "error".
        if ('onprocessorerror' in node) (node as AudioWorkletNode).onprocessorerror = () => this.compressorFailed(ctx, node);
        this.nextCompressor = node;
        this.swapCompressor();
      },
      (error: unknown) => {
        // The platform's compressor stays: the same sound, a few milliseconds later.
        if (this.#ctx === ctx) this.#diagnostics.failure('compressor', error);
      },
    );
  }

  /** Puts the loaded compressor in place, only while nothing passes through the chain. */
  swapCompressor(): void {
    const { nextCompressor: next, analyser, outputGain, compressor, gate } = this;
    if (!next || !analyser || !outputGain || !gate || gate.isOpen) return;
    this.nextCompressor = null;
    try {
      replaceCompressor(analyser, compressor, next, outputGain);
      this.compressor = next as MasterCompressor;
    } catch (error) {
      this.#diagnostics.failure('compressor', error);
    }
  }

  /**
   * Our processor has thrown on the audio thread and outputs silence from now on: the
   * platform's compressor takes its place in this context at once, whatever sounds.
   */
  compressorFailed(ctx: EngineAudioContext, failed: AudioNode): void {
    (failed as AudioWorkletNode).onprocessorerror = null;
    if (this.#ctx !== ctx) return;
    this.#diagnostics.send('warn', 'Falha no compressor do áudio; o compressor da plataforma assume', {});
    if (this.nextCompressor === failed) {
      this.nextCompressor = null;
      return;
    }
    const { analyser, outputGain } = this;
    if (this.compressor !== failed || !analyser || !outputGain) return;
    try {
      const platform = makePlatformCompressor(ctx);
      replaceCompressor(analyser, failed, platform, outputGain);
      this.compressor = platform;
    } catch (error) {
      this.#diagnostics.failure('compressor', error);
    }
  }

  startAutoLeveler(): void {
    if (this.autoLevelTimer !== null) this.#clock.clearInterval(this.autoLevelTimer);
    this.autoLevelTimer = this.#clock.setInterval(() => this.autoLevelTick(), AUTO_LEVEL_TICK_MS);
  }

  autoLevelTick(): void {
    try {
      if (!this.autoLevelEnabled) return;
      const voice = this.#soundingVoice();
      if (!voice || voice.skipAutoLevel) return;
      const { analyser, autoLevelGain, peakBuf: samples } = this;
      const ctx = this.#ctx;
      if (!ctx || !analyser || !autoLevelGain || !samples) return;
      analyser.getFloatTimeDomainData(samples);
      let sum = 0;
      for (let i = 0; i < samples.length; i++) sum += samples[i] * samples[i];
      const rms = Math.sqrt(sum / samples.length);
      // Silence says nothing about loudness, so it must not pull the gain up.
      if (!(rms >= SILENCE_RMS)) return;
      const wanted = clamp(TARGET_LEVEL_DB - 20 * Math.log10(rms), -MAX_AUTO_LEVEL_DB, MAX_AUTO_LEVEL_DB);
      const step = clamp(wanted - this.autoLevelDb, -MAX_LEVEL_STEP_DB, MAX_LEVEL_STEP_DB);
      this.autoLevelDb += step;
      autoLevelGain.gain.setTargetAtTime(10 ** (this.autoLevelDb / 20), ctx.currentTime, 1.2);
    } catch (error) {
      this.#diagnostics.failure('autoLevel', error);
    }
  }

  setAutoLevelEnabled(enabled: boolean): void {
    this.autoLevelEnabled = Boolean(enabled);
    const ctx = this.#ctx;
    if (enabled || !ctx || !this.autoLevelGain) return;
    this.autoLevelDb = 0;
    try {
      this.autoLevelGain.gain.setTargetAtTime(1, ctx.currentTime, 0.3);
    } catch (error) {
      this.#diagnostics.failure('setAutoLevelEnabled', error);
    }
  }

  setVolume(percent: number): void {
    if (!Number.isFinite(percent)) return;
    this.volumePct = percent;
    const ctx = this.#ctx;
    if (!ctx || !this.outputGain) return;
    try {
      this.outputGain.gain.setTargetAtTime(percent / 100, ctx.currentTime, 0.05);
    } catch (error) {
      this.#diagnostics.failure('setMasterVolume', error);
    }
  }
}
