import { AudioEngine } from '../audio-engine';
import type { DiagnosticLevel } from '../audio-engine';
import type { AudioEngineOptions, OutputElement } from '../audio-platform';
import { ManualClock } from './manual-clock';
import { RecordingAudioContext } from './recording-audio-context';
import type { RecordingContextOptions } from './recording-audio-context';

export interface Diagnostic {
  level: DiagnosticLevel;
  message: string;
  context: Record<string, unknown>;
}

/** The audio element of the media route, recording what the engine asks of it. */
export class RecordingOutputElement implements OutputElement {
  muted = true;
  srcObject: MediaProvider | null = null;
  playing = false;
  readonly sinkIds: string[] = [];
  sinkFailure: string | null = null;
  playFailure: string | null = null;
  async play(): Promise<void> {
    if (this.playFailure) throw new DOMException(this.playFailure, 'NotAllowedError');
    this.playing = true;
  }
  pause(): void {
    this.playing = false;
  }
  async setSinkId(sinkId: string): Promise<void> {
    this.sinkIds.push(sinkId);
    if (this.sinkFailure) throw new DOMException(this.sinkFailure, 'NotFoundError');
  }
}

export interface HarnessOptions extends RecordingContextOptions {
  mediaElementsSelectOutput?: boolean;
  loadCompressor?: AudioEngineOptions['loadCompressor'];
  earliestStartSeconds?: number;
  laterEarliestStartSeconds?: number;
}

/**
 * One engine on the recording fake and a manual clock. `advance` moves the wall clock and
 * the audio clock together (as on a running machine); `stallAudio` lets only the wall clock move.
 */
export class EngineHarness {
  readonly clock = new ManualClock();
  readonly contexts: RecordingAudioContext[] = [];
  readonly elements: RecordingOutputElement[] = [];
  readonly diagnostics: Diagnostic[] = [];
  readonly ended: string[] = [];
  readonly devices = new EventTarget();
  readonly engine: AudioEngine;
  audioStalled = false;

  constructor(options: HarnessOptions = {}) {
    this.engine = new AudioEngine({
      createContext: () => {
        const ctx = new RecordingAudioContext(options);
        this.contexts.push(ctx);
        return ctx.asContext();
      },
      clock: this.clock,
      mediaDevices: this.devices,
      createOutputElement: () => {
        const element = new RecordingOutputElement();
        this.elements.push(element);
        return element;
      },
      mediaElementsSelectOutput: options.mediaElementsSelectOutput ?? false,
      loadCompressor: options.loadCompressor,
      earliestStartSeconds: options.earliestStartSeconds,
      laterEarliestStartSeconds: options.laterEarliestStartSeconds,
    });
    this.engine.onDiagnostic((level, message, context) => this.diagnostics.push({ level, message, context }));
    this.engine.onEnded((cueId) => this.ended.push(cueId));
  }

  /** The context the engine made last. */
  get ctx(): RecordingAudioContext {
    const ctx = this.contexts[this.contexts.length - 1];
    if (!ctx) throw new Error('the engine has made no context yet');
    return ctx;
  }

  /** Moves both clocks on by `seconds`, firing timers and source ends as they fall due. */
  advance(seconds: number): void {
    let last = this.clock.now();
    this.clock.advance(Math.round(seconds * 1e6) / 1e3, (now) => {
      if (!this.audioStalled) {
        // Whole microseconds, so scheduled times compare exactly in the tests.
        for (const ctx of this.contexts) ctx.currentTime = Math.round((ctx.currentTime + (now - last) / 1000) * 1e6) / 1e6;
      }
      last = now;
      for (const ctx of this.contexts) ctx.deliverEnded();
    });
  }
}
