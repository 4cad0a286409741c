import type { DiagnosticHandler, OutputRoutingResult, PlayableCue, PlayOptions } from '../../audio/audio-engine';
import { IDLE_STATUS, type PlaybackStatus } from '../../model/playback-status';
import type { CueEffects } from '../../model/cue';
import { fakeAudioBuffer } from './fake-audio-buffer';

export interface PendingDecode {
  bytes: ArrayBuffer;
  resolve(buffer: AudioBuffer): void;
  reject(error: unknown): void;
}

export interface PlayCall {
  cue: PlayableCue;
  buffer: AudioBuffer;
  options?: PlayOptions;
}

// Bytes that begin so are refused, as a decoder refuses a damaged file.
const UNDECODABLE = 'not audio';

/**
 * The parts of the audio engine the controller calls, with no sound card behind them: it
 * records every call and reports one voice as the engine would. Decodes settle on their own
 * (one second of audio per kilobyte; bytes beginning "not audio" fail) unless `holdDecodes`
 * keeps them pending for the test to settle.
 */
export class RecordingEngine {
  fadeSeconds = 0.06;
  autoLevelEnabled = true;
  masterVolume = 100;
  holdDecodes = false;
  readonly pendingDecodes: PendingDecode[] = [];
  /** The byte count of each decode, in the order they started. */
  readonly decodeSizes: number[] = [];
  decodesRunning = 0;
  mostDecodesAtOnce = 0;
  readonly plays: PlayCall[] = [];
  readonly calls: string[] = [];
  readonly outputDevices: (string | null)[] = [];
  /** What `setOutputDevice` answers next; ok when the list is empty. */
  readonly outputResults: OutputRoutingResult[] = [];
  ended: ((cueId: string) => void) | null = null;
  diagnostic: DiagnosticHandler | null = null;
  voice: { cueId: string; looping: boolean; position: number; duration: number } | null = null;
  paused: { cueId: string; looping: boolean; position: number; duration: number } | null = null;

  async decode(bytes: ArrayBuffer): Promise<AudioBuffer> {
    this.calls.push('decode');
    this.decodeSizes.push(bytes.byteLength);
    this.decodesRunning += 1;
    this.mostDecodesAtOnce = Math.max(this.mostDecodesAtOnce, this.decodesRunning);
    try {
      if (this.holdDecodes) {
        return await new Promise<AudioBuffer>((resolve, reject) => this.pendingDecodes.push({ bytes, resolve, reject }));
      }
      await Promise.resolve();
      if (new TextDecoder().decode(bytes.slice(0, UNDECODABLE.length)) === UNDECODABLE) {
        throw new DOMException('Unable to decode audio data', 'EncodingError');
      }
      return fakeAudioBuffer(new Float32Array(Math.max(1, Math.round((bytes.byteLength / 1000) * 48000))));
    } finally {
      this.decodesRunning -= 1;
    }
  }

  play(cue: PlayableCue, buffer: AudioBuffer, options?: PlayOptions): void {
    this.calls.push('play');
    this.plays.push({ cue, buffer, options });
    const start = cue.start ?? 0;
    const end = cue.end ?? buffer.duration;
    this.paused = null;
    this.voice = { cueId: cue.id, looping: cue.loop, position: (options?.resumeAt ?? start) - start, duration: end - start };
  }

  /** The effects of each show opened, and of each cue a GO made the next. */
  readonly preparedShows: (CueEffects | undefined)[][] = [];
  readonly preparedCues: (CueEffects | undefined)[] = [];

  prepareShowEffects(effects: Iterable<CueEffects | undefined>): void {
    this.preparedShows.push([...effects]);
  }

  prepareCueEffects(fx: CueEffects | undefined): void {
    this.preparedCues.push(fx);
  }

  stop(): void {
    this.calls.push('stop');
    this.voice = null;
    this.paused = null;
  }

  pause(): null {
    this.calls.push('pause');
    if (this.voice) this.paused = this.voice;
    this.voice = null;
    return null;
  }

  resume(): boolean {
    this.calls.push('resume');
    if (!this.paused) return false;
    this.voice = this.paused;
    this.paused = null;
    return true;
  }

  setLoopLive(cueId: string, loop: boolean): boolean {
    this.calls.push(`setLoopLive ${cueId} ${loop}`);
    const voice = this.voice?.cueId === cueId ? this.voice : this.paused?.cueId === cueId ? this.paused : null;
    if (!voice) return false;
    voice.looping = loop;
    return true;
  }

  getStatus(): PlaybackStatus {
    const voice = this.voice ?? this.paused;
    if (!voice) return { ...IDLE_STATUS, autoLevelDb: -1.5 };
    return {
      cueId: voice.cueId,
      playing: this.voice !== null,
      paused: this.paused !== null,
      position: voice.position,
      duration: voice.duration,
      looping: voice.looping,
      skipAutoLevel: false,
      autoLevelDb: -1.5,
    };
  }

  setFadeSeconds(seconds: number): void {
    this.calls.push(`setFadeSeconds ${seconds}`);
    this.fadeSeconds = seconds;
  }

  setAutoLevelEnabled(on: boolean): void {
    this.calls.push(`setAutoLevelEnabled ${on}`);
    this.autoLevelEnabled = on;
  }

  setMasterVolume(percent: number): void {
    this.calls.push(`setMasterVolume ${percent}`);
    this.masterVolume = percent;
  }

  seekToFraction(fraction: number): boolean {
    this.calls.push(`seekToFraction ${fraction}`);
    const target = this.voice ?? this.paused;
    if (!target) return false;
    this.paused = null;
    this.voice = { ...target, position: fraction * target.duration };
    return true;
  }

  recover(): void {
    this.calls.push('recover');
  }

  async setOutputDevice(deviceId: string | null): Promise<OutputRoutingResult> {
    this.outputDevices.push(deviceId);
    return this.outputResults.shift() ?? { ok: true };
  }

  onEnded(handler: ((cueId: string) => void) | null): void {
    this.ended = handler;
  }

  onDiagnostic(handler: DiagnosticHandler | null): void {
    this.diagnostic = handler;
  }

  ensureContext(): null {
    this.calls.push('ensureContext');
    return null;
  }
}
