// A recording stand-in for the Web Audio interfaces the engine uses (no sound card here).
// It keeps the node graph, records every scheduled parameter change and computes the
// parameter's value on its own timeline, as the Web Audio automation rules define it, so
// tests can ask both "what was scheduled" and "what is the gain at time t".

import type { EngineAudioContext } from '../audio-platform';

export type ParamMethod =
  | 'value'
  | 'setValueAtTime'
  | 'linearRampToValueAtTime'
  | 'setTargetAtTime'
  | 'cancelScheduledValues'
  | 'cancelAndHoldAtTime';

export interface ParamCall {
  method: ParamMethod;
  time: number;
  value?: number;
  timeConstant?: number;
}

type AutomationEvent =
  | { type: 'set' | 'linear'; time: number; value: number }
  | { type: 'target'; time: number; value: number; timeConstant: number };

function requireFinite(...values: number[]): void {
  for (const v of values) {
    if (!Number.isFinite(v)) throw new TypeError(`The provided value is non-finite: ${v}`);
  }
}

function requireTime(time: number): void {
  requireFinite(time);
  if (time < 0) throw new RangeError(`The time must be positive: ${time}`);
}

export class RecordingParam {
  readonly calls: ParamCall[] = [];
  private events: AutomationEvent[] = [];
  private intrinsic: number;

  constructor(
    private readonly ctx: RecordingAudioContext,
    readonly name: string,
    defaultValue: number,
  ) {
    this.intrinsic = defaultValue;
  }

  get value(): number {
    return this.valueAt(this.ctx.currentTime);
  }

  set value(v: number) {
    requireFinite(v);
    this.calls.push({ method: 'value', time: this.ctx.currentTime, value: v });
    if (this.events.length === 0) this.intrinsic = v;
    else this.insert({ type: 'set', time: this.ctx.currentTime, value: v });
  }

  setValueAtTime(value: number, time: number): this {
    requireFinite(value);
    requireTime(time);
    this.calls.push({ method: 'setValueAtTime', time, value });
    this.insert({ type: 'set', time, value });
    return this;
  }

  linearRampToValueAtTime(value: number, time: number): this {
    requireFinite(value);
    requireTime(time);
    this.calls.push({ method: 'linearRampToValueAtTime', time, value });
    this.insert({ type: 'linear', time, value });
    return this;
  }

  setTargetAtTime(value: number, time: number, timeConstant: number): this {
    requireFinite(value, timeConstant);
    requireTime(time);
    if (timeConstant < 0) throw new RangeError('timeConstant must be positive');
    this.calls.push({ method: 'setTargetAtTime', time, value, timeConstant });
    this.insert({ type: 'target', time, value, timeConstant });
    return this;
  }

  cancelScheduledValues(time: number): this {
    requireTime(time);
    this.calls.push({ method: 'cancelScheduledValues', time });
    this.events = this.events.filter((e) => e.time < time);
    return this;
  }

  cancelAndHoldAtTime(time: number): this {
    requireTime(time);
    const held = this.valueAt(time);
    this.calls.push({ method: 'cancelAndHoldAtTime', time, value: held });
    this.events = this.events.filter((e) => e.time < time);
    this.insert({ type: 'set', time, value: held });
    return this;
  }

  /** The value at audio time t, following the automation rules for the events the engine uses. */
  valueAt(t: number): number {
    let value = this.intrinsic;
    let since = 0;
    let target: { from: number; at: number; value: number; tc: number } | null = null;
    const targetAt = (x: number) =>
      target!.tc === 0 ? target!.value : target!.value + (target!.from - target!.value) * Math.exp(-(x - target!.at) / target!.tc);
    for (const e of this.events) {
      if (e.time > t) {
        if (e.type === 'linear' && !target) {
          return e.time <= since ? e.value : value + ((e.value - value) * (t - since)) / (e.time - since);
        }
        break;
      }
      if (target) {
        value = targetAt(e.time);
        target = null;
      }
      if (e.type === 'target') target = { from: value, at: e.time, value: e.value, tc: e.timeConstant };
      else value = e.value;
      since = e.time;
    }
    return target ? targetAt(t) : value;
  }

  /** The scheduling calls (not plain value writes) made at or after audio time t. */
  callsFrom(t: number): ParamCall[] {
    return this.calls.filter((c) => c.method !== 'value' && c.time >= t - 1e-12);
  }

  private insert(event: AutomationEvent): void {
    // Events at the same time keep the order in which they were scheduled.
    let i = this.events.length;
    while (i > 0 && this.events[i - 1].time > event.time) i--;
    this.events.splice(i, 0, event);
  }
}

export class RecordingNode {
  readonly outputs = new Set<RecordingNode | RecordingParam>();

  constructor(
    readonly context: RecordingAudioContext,
    readonly kind: string,
  ) {
    context.nodes.push(this);
  }

  connect<T extends RecordingNode | RecordingParam>(target: T): T {
    this.outputs.add(target);
    return target;
  }

  disconnect(target?: RecordingNode | RecordingParam): void {
    if (target === undefined) {
      this.outputs.clear();
      return;
    }
    if (!this.outputs.has(target)) throw new DOMException('not connected', 'InvalidAccessError');
    this.outputs.delete(target);
  }

  /** Every node this one feeds, directly or further down (through parameters too). */
  reaches(other: RecordingNode): boolean {
    const seen = new Set<RecordingNode>();
    const walk = (node: RecordingNode): boolean => {
      for (const out of node.outputs) {
        const next = out instanceof RecordingParam ? ownerOf(out) : out;
        if (!next || seen.has(next)) continue;
        if (next === other) return true;
        seen.add(next);
        if (walk(next)) return true;
      }
      return false;
    };
    return walk(this);
  }
}

const paramOwners = new WeakMap<RecordingParam, RecordingNode>();
function ownerOf(param: RecordingParam): RecordingNode | undefined {
  return paramOwners.get(param);
}
function ownParam(node: RecordingNode, name: string, value: number): RecordingParam {
  const param = new RecordingParam(node.context, name, value);
  paramOwners.set(param, node);
  return param;
}

export class RecordingGain extends RecordingNode {
  readonly gain = ownParam(this, 'gain', 1);
  constructor(ctx: RecordingAudioContext) {
    super(ctx, 'gain');
  }
}

export class RecordingBuffer {
  readonly duration: number;
  private readonly channels: Float32Array[];
  constructor(
    readonly numberOfChannels: number,
    readonly length: number,
    readonly sampleRate: number,
  ) {
    this.duration = length / sampleRate;
    this.channels = Array.from({ length: numberOfChannels }, () => new Float32Array(length));
  }
  getChannelData(channel: number): Float32Array {
    return this.channels[channel];
  }
}

export class RecordingBufferSource extends RecordingNode {
  buffer: RecordingBuffer | null = null;
  loop = false;
  loopStart = 0;
  loopEnd = 0;
  onended: (() => void) | null = null;
  started: { when: number; offset: number; duration?: number } | null = null;
  readonly stops: number[] = [];
  ended = false;
  readonly playbackRate = ownParam(this, 'playbackRate', 1);

  constructor(ctx: RecordingAudioContext) {
    super(ctx, 'bufferSource');
  }

  start(when = 0, offset = 0, duration?: number): void {
    if (this.started) throw new DOMException('start called twice', 'InvalidStateError');
    requireTime(when);
    requireTime(offset);
    this.started = { when, offset, duration };
  }

  stop(when = 0): void {
    if (!this.started) throw new DOMException('stop before start', 'InvalidStateError');
    requireTime(when);
    this.stops.push(when);
  }

  /** When the source falls silent by itself or by its last stop, on the audio clock. */
  endTime(): number {
    if (!this.started) return Infinity;
    const stopAt = this.stops.length ? Math.max(this.stops[this.stops.length - 1], this.started.when) : Infinity;
    let natural = Infinity;
    if (this.started.duration !== undefined) natural = this.started.when + this.started.duration;
    else if (!this.loop && this.buffer) natural = this.started.when + Math.max(0, this.buffer.duration - this.started.offset);
    return Math.min(stopAt, natural);
  }
}

export class RecordingOscillator extends RecordingNode {
  type: OscillatorType = 'sine';
  readonly frequency = ownParam(this, 'frequency', 440);
  running = false;
  stopped = false;
  constructor(ctx: RecordingAudioContext) {
    super(ctx, 'oscillator');
  }
  start(): void {
    this.running = true;
  }
  stop(): void {
    if (!this.running) throw new DOMException('stop before start', 'InvalidStateError');
    this.running = false;
    this.stopped = true;
  }
}

export class RecordingDelay extends RecordingNode {
  readonly delayTime = ownParam(this, 'delayTime', 0);
  constructor(
    ctx: RecordingAudioContext,
    readonly maxDelayTime: number,
  ) {
    super(ctx, 'delay');
  }
}

export class RecordingWaveShaper extends RecordingNode {
  curve: Float32Array | null = null;
  oversample: OverSampleType = 'none';
  constructor(ctx: RecordingAudioContext) {
    super(ctx, 'waveShaper');
  }
}

export class RecordingConvolver extends RecordingNode {
  buffer: RecordingBuffer | null = null;
  normalize = true;
  constructor(ctx: RecordingAudioContext) {
    super(ctx, 'convolver');
  }
}

export class RecordingBiquad extends RecordingNode {
  type: BiquadFilterType = 'lowpass';
  readonly frequency = ownParam(this, 'frequency', 350);
  readonly Q = ownParam(this, 'Q', 1);
  readonly gain = ownParam(this, 'gain', 0);
  constructor(ctx: RecordingAudioContext) {
    super(ctx, 'biquad');
  }
}

export class RecordingCompressor extends RecordingNode {
  readonly threshold = ownParam(this, 'threshold', -24);
  readonly knee = ownParam(this, 'knee', 30);
  readonly ratio = ownParam(this, 'ratio', 12);
  readonly attack = ownParam(this, 'attack', 0.003);
  readonly release = ownParam(this, 'release', 0.25);
  constructor(ctx: RecordingAudioContext) {
    super(ctx, 'compressor');
  }
}

export class RecordingAnalyser extends RecordingNode {
  fftSize = 2048;
  /** What the meter hears; silence unless a test says otherwise. */
  signal: ((out: Float32Array) => void) | null = null;
  constructor(ctx: RecordingAudioContext) {
    super(ctx, 'analyser');
  }
  getFloatTimeDomainData(out: Float32Array): void {
    if (this.signal) this.signal(out);
    else out.fill(0);
  }
}

export class RecordingStreamDestination extends RecordingNode {
  readonly stream = { id: `stream-${this.context.nodes.length}` } as unknown as MediaStream;
  constructor(ctx: RecordingAudioContext) {
    super(ctx, 'mediaStreamDestination');
  }
}

export interface RecordingContextOptions {
  sampleRate?: number;
  /** Give the context its own output-device selection (`setSinkId`). */
  selectsOutput?: boolean;
}

export class RecordingAudioContext {
  readonly nodes: RecordingNode[] = [];
  readonly destination: RecordingNode;
  readonly sampleRate: number;
  currentTime = 0;
  state: AudioContextState = 'suspended';
  onstatechange: ((event: Event) => void) | null = null;
  resumeCalls = 0;
  /** Set to make the next resumes reject. */
  resumeFailure: Error | null = null;
  closeCalls = 0;
  readonly sinkIds: string[] = [];
  /** Makes setSinkId reject for these ids (message = the id's value). */
  readonly failingSinks = new Map<string, string>();
  decodeResult: RecordingBuffer | Error | null = null;
  readonly decoded: ArrayBuffer[] = [];
  readonly setSinkId?: (sinkId: string) => Promise<void>;

  constructor(options: RecordingContextOptions = {}) {
    this.sampleRate = options.sampleRate ?? 48000;
    this.destination = new RecordingNode(this, 'destination');
    if (options.selectsOutput) {
      this.setSinkId = async (sinkId: string) => {
        this.sinkIds.push(sinkId);
        const failure = this.failingSinks.get(sinkId);
        if (failure !== undefined) throw new DOMException(failure, 'NotFoundError');
      };
    }
  }

  /** The engine's view of this fake. */
  asContext(): EngineAudioContext {
    return this as unknown as EngineAudioContext;
  }

  resume(): Promise<void> {
    this.resumeCalls++;
    if (this.resumeFailure) return Promise.reject(this.resumeFailure);
    return Promise.resolve().then(() => {
      if (this.state === 'suspended') this.setState('running');
    });
  }

  close(): Promise<void> {
    this.closeCalls++;
    this.setState('closed');
    return Promise.resolve();
  }

  setState(state: AudioContextState | 'interrupted'): void {
    this.state = state as AudioContextState;
    this.onstatechange?.({ type: 'statechange' } as Event);
  }

  /** Moves the audio clock on and delivers the end of every source that has stopped. */
  advance(seconds: number): void {
    this.currentTime += seconds;
    this.deliverEnded();
  }

  deliverEnded(): void {
    const due = this.sources()
      .filter((s) => !s.ended && s.endTime() <= this.currentTime + 1e-9)
      .sort((a, b) => a.endTime() - b.endTime());
    for (const source of due) {
      source.ended = true;
      source.onended?.();
    }
  }

  sources(): RecordingBufferSource[] {
    return this.nodes.filter((n): n is RecordingBufferSource => n instanceof RecordingBufferSource);
  }

  gains(): RecordingGain[] {
    return this.nodes.filter((n): n is RecordingGain => n instanceof RecordingGain);
  }

  ofKind<T extends RecordingNode>(kind: string): T[] {
    return this.nodes.filter((n) => n.kind === kind) as T[];
  }

  /** Nodes that still feed something: what a released voice must not leave behind. */
  connectedNodes(): RecordingNode[] {
    return this.nodes.filter((n) => n.outputs.size > 0);
  }

  decodeAudioData(bytes: ArrayBuffer): Promise<RecordingBuffer> {
    this.decoded.push(bytes);
    const result = this.decodeResult;
    if (result instanceof Error) return Promise.reject(result);
    return Promise.resolve(result ?? new RecordingBuffer(2, this.sampleRate, this.sampleRate));
  }

  createBuffer(channels: number, length: number, sampleRate: number): RecordingBuffer {
    return new RecordingBuffer(channels, length, sampleRate);
  }
  createBufferSource(): RecordingBufferSource {
    return new RecordingBufferSource(this);
  }
  createGain(): RecordingGain {
    return new RecordingGain(this);
  }
  createDelay(maxDelayTime = 1): RecordingDelay {
    return new RecordingDelay(this, maxDelayTime);
  }
  createOscillator(): RecordingOscillator {
    return new RecordingOscillator(this);
  }
  createWaveShaper(): RecordingWaveShaper {
    return new RecordingWaveShaper(this);
  }
  createConvolver(): RecordingConvolver {
    return new RecordingConvolver(this);
  }
  createBiquadFilter(): RecordingBiquad {
    return new RecordingBiquad(this);
  }
  createDynamicsCompressor(): RecordingCompressor {
    return new RecordingCompressor(this);
  }
  createAnalyser(): RecordingAnalyser {
    return new RecordingAnalyser(this);
  }
  createMediaStreamDestination(): RecordingStreamDestination {
    return new RecordingStreamDestination(this);
  }
}

/** A decoded buffer of the given length, for the voice to play. */
export function recordingBuffer(seconds: number, sampleRate = 48000): AudioBuffer {
  return new RecordingBuffer(2, Math.round(seconds * sampleRate), sampleRate) as unknown as AudioBuffer;
}
