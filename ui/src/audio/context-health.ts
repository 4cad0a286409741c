import type { DeviceEvents, EngineAudioContext, WallClock } from './audio-platform';
import { errorText } from './engine-diagnostics';
import type { EngineDiagnostics } from './engine-diagnostics';
import type { OutputGate } from './output-gate';
import type { OutputRouting } from './output-routing';

const HEARTBEAT_MS = 1000;
const WAKE_GAP_MS = 10000;
const IDLE_LIMIT_MS = 300000;
const CONTEXT_CLOSE_DELAY_MS = 500;

const noop = (): void => {};

/** What lives in a context besides its health: the voice, the chains. */
export interface ContextHost {
  /** Whether a voice sounds now: a context is never replaced under one. */
  sounding(): boolean;
  /** Builds the chains of a new context (`replacing` an earlier one); answers the gate its output goes through. */
  build(ctx: EngineAudioContext, replacing: boolean): OutputGate;
  /** Silences the voice in a context about to be replaced; answers the wall-clock ms by which every declick fall so far ends. */
  silence(): number;
  /** Lets go of everything built in the replaced context. */
  drop(): void;
  /** Replaces the context under a sounding voice, which carries on from where it stood in the new one. */
  replaceKeepingVoice(reason: string): void;
}

export interface ContextHealthOptions {
  createContext: () => EngineAudioContext;
  clock: WallClock;
  mediaDevices: DeviceEvents | null;
  diagnostics: EngineDiagnostics;
  routing: OutputRouting;
  host: ContextHost;
  /** The earliest start on the clock of the first context made, and of each later one (seconds). */
  earliestStart?: { first: number; later: number };
}

/**
 * Keeps exactly one audio context and repairs it over the hours of a show: it watches for a
 * broken state, a failed resume, a change of devices, a sleep of the machine and a long
 * silence, marks the context suspect and replaces it as soon as no voice sounds.
 */
export class ContextHealth {
  ctx: EngineAudioContext | null = null;
  /** Why the context must be replaced; only the first reason counts until it is. */
  suspect: string | null = null;
  createdAt = 0;
  lastSoundAt = 0;
  heartbeatTimer: unknown = null;
  lastHeartbeatAt = 0;
  /** 1 once a heartbeat has asked the context, suspended under a sounding voice, to resume. */
  silentBeats = 0;
  /** The audio clock at the last heartbeat under a sounding voice. */
  beatAudioTime = -1;
  deviceListenerAttached = false;
  /** The earliest time, on the current context's clock, at which a sound may start. */
  earliestStart = 0;
  #contextsMade = 0;

  readonly #createContext: () => EngineAudioContext;
  readonly #clock: WallClock;
  readonly #mediaDevices: DeviceEvents | null;
  readonly #diagnostics: EngineDiagnostics;
  readonly #routing: OutputRouting;
  readonly #host: ContextHost;
  readonly #earliestStart: { first: number; later: number };

  constructor(options: ContextHealthOptions) {
    this.#createContext = options.createContext;
    this.#clock = options.clock;
    this.#mediaDevices = options.mediaDevices;
    this.#diagnostics = options.diagnostics;
    this.#routing = options.routing;
    this.#host = options.host;
    this.#earliestStart = options.earliestStart ?? { first: 0, later: 0 };
  }

  /** The current context, made, replaced or resumed as needed; null only when the platform refuses to make one. */
  ensure(): EngineAudioContext | null {
    try {
      return this.ensureOrThrow();
    } catch (error) {
      this.#diagnostics.failure('ensureContext', error);
      return null;
    }
  }

  ensureOrThrow(): EngineAudioContext {
    const existing = this.ctx;
    if (existing && existing.state !== 'running' && existing.state !== 'suspended') {
      this.markSuspect(`state:${existing.state}`);
    }
    if (existing && this.suspect !== null && !this.#host.sounding()) {
      this.rebuild(this.suspect);
      if (this.ctx) return this.ctx;
    }
    if (!this.ctx) this.build();
    const ctx = this.ctx as EngineAudioContext | null;
    if (!ctx) throw new Error('no audio context');
    if (ctx.state === 'suspended') this.resume(ctx);
    return ctx;
  }

  build(): void {
    const ctx = this.#createContext();
    ctx.onstatechange = () => {
      const state = ctx.state;
      if (this.ctx !== ctx || state === 'running' || state === 'suspended') return;
      this.#diagnostics.send('warn', 'Contexto de áudio em estado anormal', { state });
      this.markSuspect(`state:${state}`);
    };
    this.ctx = ctx;
    this.createdAt = this.#clock.now();
    this.earliestStart = this.#contextsMade === 0 ? this.#earliestStart.first : this.#earliestStart.later;
    this.#contextsMade++;
    const gate = this.#host.build(ctx, this.#contextsMade > 1);
    this.startWatch();
    this.#routing.attach(ctx, gate);
    void this.#routing.apply().catch(noop);
  }

  resume(ctx: EngineAudioContext): void {
    const failed = (error: unknown): void => {
      // A late failure of a context that has since been replaced concerns nobody.
      if (this.ctx !== ctx) return;
      this.#diagnostics.send('warn', 'Falha ao retomar o contexto de áudio', { error: errorText(error) });
      this.markSuspect('resume-failed');
    };
    try {
      const pending = ctx.resume();
      if (pending && typeof pending.catch === 'function') pending.catch(failed);
    } catch (error) {
      failed(error);
    }
  }

  /** Only the first reason counts until the context is replaced. */
  markSuspect(reason: string): void {
    if (this.ctx && this.suspect === null) this.suspect = reason;
  }

  /** A voice has started in the current context. */
  noteSound(): void {
    this.lastSoundAt = this.#clock.now();
  }

  /** Started by the first context and never stopped. */
  startWatch(): void {
    if (this.heartbeatTimer === null) {
      this.lastHeartbeatAt = this.#clock.now();
      this.heartbeatTimer = this.#clock.setInterval(() => this.heartbeat(), HEARTBEAT_MS);
    }
    if (!this.deviceListenerAttached && this.#mediaDevices) {
      this.#mediaDevices.addEventListener('devicechange', () => this.markSuspect('devicechange'));
      this.deviceListenerAttached = true;
    }
  }

  heartbeat(): void {
    try {
      const now = this.#clock.now();
      const gap = now - this.lastHeartbeatAt;
      this.lastHeartbeatAt = now;
      if (gap > WAKE_GAP_MS) this.markSuspect(`wake:${Math.round(gap / 1000)}s`);
      if (!this.ctx) return;
      // Never replace a context under a sounding voice, unless the voice can no longer be heard.
      if (this.#host.sounding()) {
        this.lastSoundAt = now;
        this.keepVoiceSounding(this.ctx);
        return;
      }
      this.silentBeats = 0;
      if (this.lastSoundAt > 0 && this.lastSoundAt >= this.createdAt && now - this.lastSoundAt > IDLE_LIMIT_MS) {
        this.markSuspect('idle');
      }
      if (this.suspect !== null) this.rebuild(this.suspect);
    } catch (error) {
      this.#diagnostics.failure('heartbeat', error);
    }
  }

  /** Replaces the context now, whatever sounds; a paused cue stays paused. */
  rebuild(reason: string): void {
    try {
      const old = this.ctx;
      if (old) {
        const fallsEndAt = this.#host.silence();
        old.onstatechange = null;
        const element = this.#routing.outputEl;
        const previousState = old.state;
        // The old voice's declick fall (up to the longest fade setting) finishes in the old context before it is closed.
        const closeDelay = Math.max(CONTEXT_CLOSE_DELAY_MS, fallsEndAt - this.#clock.now() + 50);
        this.#clock.setTimeout(() => {
          try {
            if (element) {
              element.pause();
              element.srcObject = null;
            }
          } catch {
            // the element is going away anyway
          }
          try {
            old.close?.()?.catch(noop);
          } catch {
            // closing a dead context may fail; nothing depends on it
          }
        }, closeDelay);
        this.#diagnostics.send('info', 'Contexto de áudio recriado', { reason, previousState });
      }
      this.#host.drop();
      this.ctx = null;
      this.#routing.detach();
      this.suspect = null;
    } catch (error) {
      this.#diagnostics.failure('rebuildContext', error);
    }
    this.ensure();
  }

  /**
   * A context that the platform suspends under a sounding voice leaves the screen saying
   * "playing" over silence, with no key pressed to wake it. It is asked to resume at once;
   * when it still does not run at the next heartbeat, or its resume has failed, it is
   * replaced and the voice carries on from where it stood.
   */
  keepVoiceSounding(ctx: EngineAudioContext): void {
    const audioTime = ctx.currentTime;
    const clockStood = audioTime === this.beatAudioTime;
    this.beatAudioTime = audioTime;
    if (ctx.state !== 'suspended') {
      this.silentBeats = 0;
      return;
    }
    if (this.suspect === 'resume-failed' || (this.silentBeats > 0 && clockStood)) {
      this.silentBeats = 0;
      this.#host.replaceKeepingVoice(this.suspect ?? 'state:suspended');
      return;
    }
    if (this.silentBeats === 0) this.resume(ctx);
    this.silentBeats = 1;
  }
}
