import type { EngineAudioContext, OutputElement } from './audio-platform';
import { errorText } from './engine-diagnostics';
import type { OutputGate } from './output-gate';

export interface OutputRoutingResult {
  ok: boolean;
  /** Present only when `ok` is false. */
  error?: string;
}

export interface OutputRoutingOptions {
  createOutputElement: () => OutputElement;
  /** Whether media elements can pick their output device. */
  mediaElementsSelectOutput: boolean;
}

/**
 * Sends the current context's master output to the device the operator chose: through the
 * context itself where it can pick its device, else through a media stream played by an
 * audio element on that device. The wish outlives the contexts; each new one is routed to it.
 */
export class OutputRouting {
  /** The device asked for; null is the system default. */
  desiredDeviceId: string | null = null;
  /** The route to a chosen device when the context cannot select one. */
  mediaDest: MediaStreamAudioDestinationNode | null = null;
  /** Plays that route on the chosen device. */
  outputEl: OutputElement | null = null;
  #ctx: EngineAudioContext | null = null;
  #gate: OutputGate | null = null;
  /** Counts the routings begun; one that a later routing has overtaken leaves the output to it. */
  #generation = 0;

  constructor(private readonly options: OutputRoutingOptions) {}

  /** A new context, whose master output passes through `gate`. */
  attach(ctx: EngineAudioContext, gate: OutputGate): void {
    this.#ctx = ctx;
    this.#gate = gate;
  }

  /** The context is being replaced; its media route goes with it. */
  detach(): void {
    this.#ctx = null;
    this.#gate = null;
    this.mediaDest = null;
    this.outputEl = null;
  }

  /** Remembers the wish and applies it now when a context exists, else to the next one. */
  async setDevice(deviceId: string | null): Promise<OutputRoutingResult> {
    this.desiredDeviceId = deviceId ? deviceId : null;
    try {
      return await this.apply();
    } catch (error) {
      return { ok: false, error: errorText(error) };
    }
  }

  async apply(): Promise<OutputRoutingResult> {
    const ctx = this.#ctx;
    const gate = this.#gate;
    if (!ctx || !gate) return { ok: true };
    const id = this.desiredDeviceId;
    const generation = ++this.#generation;
    const overtaken = (): boolean => this.#generation !== generation || this.#ctx !== ctx;

    if (typeof ctx.setSinkId === 'function') {
      try {
        await ctx.setSinkId(id ?? '');
        return { ok: true };
      } catch (error) {
        try {
          if (!overtaken()) await ctx.setSinkId('');
        } catch {
          // the default device is the last resort; nothing further to try
        }
        return { ok: false, error: errorText(error) };
      }
    }

    if (id === null) {
      gate.route(ctx.destination);
      return { ok: true };
    }
    if (!this.options.mediaElementsSelectOutput) return { ok: false, error: 'unsupported' };

    try {
      if (!this.mediaDest || !this.outputEl) {
        if (typeof ctx.createMediaStreamDestination !== 'function') throw new Error('media stream destination unavailable');
        const dest = ctx.createMediaStreamDestination();
        const element = this.options.createOutputElement();
        element.muted = false;
        element.srcObject = dest.stream;
        this.mediaDest = dest;
        this.outputEl = element;
        try {
          await element.play();
        } catch {
          // autoplay is allowed in the program; a refusal elsewhere leaves the route silent, not broken
        }
      }
      // A rebuild while we waited has made a new context, which routes itself; a later pick routes itself too.
      if (overtaken() || !this.mediaDest || !this.outputEl) return { ok: true };
      gate.route(this.mediaDest);
      await this.outputEl.setSinkId(id);
      return { ok: true };
    } catch (error) {
      if (!overtaken()) gate.route(ctx.destination);
      return { ok: false, error: errorText(error) };
    }
  }
}
