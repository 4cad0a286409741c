import { normaliseEffectOrder } from '../model/cue';
import type { ChorusEffect, CueEffects, DelayEffect, DistortionEffect, EffectKind, EqEffect, ReverbEffect } from '../model/cue';
import type { WallClock } from './audio-platform';
import { makeDistortionCurve } from './distortion-curve';
import { EffectNodePool, SPARE_DELAY_MS } from './effect-node-pool';
import { buildChorus, buildDelay, buildDistortion, buildEq, buildReverb, makeConvolver, makeEchoLine, makeShaper } from './effect-stage';
import type { EffectStage } from './effect-stage';
import type { EngineDiagnostics } from './engine-diagnostics';
import { finite } from './finite';
import { impulseSeconds, impulseStep, makeReverbImpulse } from './reverb-impulse';

/** The longest an echo line can still sound once its voice has let go of it. */
const ECHO_TAIL_S = 1.5;
/** Nodes made ahead of the GOs come one at a time, this far apart, so no key press waits behind several. */
const STOCK_GAP_MS = SPARE_DELAY_MS;

const noop = (): void => {};

/** A kind of costly node in the context's pool: its key, how long it rings on once let go, and how one is made. */
interface PooledKind<T extends AudioNode> {
  key: string;
  tailSeconds: number;
  make: (ctx: BaseAudioContext) => T;
}

/** A voice's effect chain: where it ends, and what releases its stages. */
export interface EffectChain {
  output: AudioNode;
  cleanup: () => void;
}

/**
 * Builds each voice's chain of effect stages, from its declick gain to the master chain, in
 * the order of the cue's effects. What the chains of one context share is kept here: the
 * costly nodes, taken in turn from the context's pool, and the reverb impulses; the
 * distortion curve is made once for the life of the engine.
 */
export class EffectChains {
  /** Reverb impulses of the current context by size step. */
  impulseCache = new Map<number, AudioBuffer>();
  distortionCurve: Float32Array<ArrayBuffer> | null = null;
  /** The costly effect nodes of the current context, shared by its voices in turn. */
  nodes: EffectNodePool | null = null;
  #ctx: BaseAudioContext | null = null;
  /** The costly nodes the show's cues use, by pool key: each context gets one of each made ahead. */
  readonly #wanted = new Map<string, PooledKind<AudioNode>>();
  #stockTimer: unknown = null;

  constructor(
    private readonly clock: WallClock,
    private readonly diagnostics: EngineDiagnostics,
  ) {}

  contextMade(ctx: BaseAudioContext): void {
    this.#ctx = ctx;
    this.nodes = new EffectNodePool(ctx, this.clock, (operation, error) => this.diagnostics.failure(operation, error));
    this.#armStock();
  }

  /** Impulses and pooled nodes belong to their context and go with it. */
  contextDropped(): void {
    if (this.#stockTimer !== null) this.clock.clearTimeout(this.#stockTimer);
    this.#stockTimer = null;
    this.#ctx = null;
    this.impulseCache.clear();
    this.nodes?.close();
    this.nodes = null;
  }

  /**
   * The costly nodes these cues' effects need are made ahead, one at a time, in this context
   * and in every later one, so that no GO makes one. `replace` forgets those of an earlier show.
   */
  prepare(effects: Iterable<CueEffects | undefined>, replace: boolean): void {
    if (replace) this.#wanted.clear();
    for (const fx of effects) {
      const kinds = [
        fx?.distortion?.on === true && this.#shaperKind(),
        fx?.delay?.on === true && this.#echoKind(),
        fx?.reverb?.on === true && this.#convolverKind(fx.reverb),
      ];
      for (const kind of kinds) if (kind) this.#wanted.set(kind.key, kind);
    }
    this.#armStock();
  }

  #armStock(): void {
    if (this.#stockTimer !== null || !this.#missingKind()) return;
    this.#stockTimer = this.clock.setTimeout(() => {
      this.#stockTimer = null;
      const { nodes: pool } = this;
      const ctx = this.#ctx;
      const missing = this.#missingKind();
      if (!pool || !ctx || !missing) return;
      pool.stock(missing.key, () => missing.make(ctx));
      this.#armStock();
    }, STOCK_GAP_MS);
  }

  /** A wanted kind this context's pool has never had a node of; one it has had, the pool keeps in stock itself. */
  #missingKind(): PooledKind<AudioNode> | undefined {
    const pool = this.nodes;
    if (!pool) return undefined;
    for (const kind of this.#wanted.values()) if (!pool.knows(kind.key)) return kind;
    return undefined;
  }

  build(ctx: BaseAudioContext, input: AudioNode, envelope: GainNode, fx: CueEffects | undefined): EffectChain {
    const stages: EffectStage[] = [];
    for (const kind of normaliseEffectOrder(fx?.order)) {
      if (kind === 'fade') {
        stages.push({ input: envelope, output: envelope, cleanup: noop });
        continue;
      }
      const stage = fx ? this.buildStage(ctx, kind, fx) : null;
      if (stage) stages.push(stage);
    }
    let previous = input;
    for (const stage of stages) {
      previous.connect(stage.input);
      previous = stage.output;
    }
    return {
      output: previous,
      cleanup: () => {
        for (const stage of stages) stage.cleanup();
      },
    };
  }

  buildStage(ctx: BaseAudioContext, kind: Exclude<EffectKind, 'fade'>, fx: CueEffects): EffectStage | null {
    switch (kind) {
      case 'distortion':
        return fx.distortion?.on === true ? this.distortion(ctx, fx.distortion) : null;
      case 'chorus':
        return fx.chorus?.on === true ? this.chorus(ctx, fx.chorus) : null;
      case 'delay':
        return fx.delay?.on === true ? this.delay(ctx, fx.delay) : null;
      case 'reverb':
        return fx.reverb?.on === true ? this.reverb(ctx, fx.reverb) : null;
      case 'eq':
        return fx.eq?.on === true ? this.eq(ctx, fx.eq) : null;
    }
  }

  distortion(ctx: BaseAudioContext, fx: DistortionEffect): EffectStage {
    return this.withPooledNode(ctx, this.#shaperKind(), (shaper) => buildDistortion(ctx, fx, shaper));
  }

  chorus(ctx: BaseAudioContext, fx: ChorusEffect): EffectStage {
    return buildChorus(ctx, fx);
  }

  delay(ctx: BaseAudioContext, fx: DelayEffect): EffectStage {
    return this.withPooledNode(ctx, this.#echoKind(), (delay) => buildDelay(ctx, fx, delay));
  }

  reverb(ctx: BaseAudioContext, fx: ReverbEffect): EffectStage {
    return this.withPooledNode(ctx, this.#convolverKind(fx), (convolver) => buildReverb(ctx, fx, convolver));
  }

  #shaperKind(): PooledKind<WaveShaperNode> {
    return { key: 'shaper', tailSeconds: 0, make: (ctx) => makeShaper(ctx, this.curve()) };
  }

  #echoKind(): PooledKind<DelayNode> {
    return { key: 'echo', tailSeconds: ECHO_TAIL_S, make: makeEchoLine };
  }

  /** One kind per impulse step: voices of one step share their convolvers. */
  #convolverKind(fx: ReverbEffect): PooledKind<ConvolverNode> {
    const size = finite(fx.size, 0.55);
    const step = impulseStep(size);
    return { key: `reverb:${step}`, tailSeconds: impulseSeconds(step), make: (ctx) => makeConvolver(ctx, this.impulse(ctx, size)) };
  }

  eq(ctx: BaseAudioContext, fx: EqEffect): EffectStage | null {
    return buildEq(ctx, fx);
  }

  /**
   * A stage around a node that is costly to make, taken from the context's pool and given
   * back, to drain its tail, when the stage is released.
   */
  withPooledNode<T extends AudioNode>(ctx: BaseAudioContext, kind: PooledKind<T>, build: (node: T) => EffectStage): EffectStage {
    const { key, tailSeconds } = kind;
    const make = () => kind.make(ctx);
    const pool = this.nodes;
    if (!pool || ctx !== this.#ctx) return build(make());
    const node = pool.take(key, make);
    const stage = build(node);
    let given = false;
    return {
      ...stage,
      cleanup: () => {
        stage.cleanup();
        if (given) return;
        given = true;
        pool.give(key, node, tailSeconds);
      },
    };
  }

  /** Made once per engine: it does not depend on the context. */
  curve(): Float32Array<ArrayBuffer> {
    this.distortionCurve ??= makeDistortionCurve();
    return this.distortionCurve;
  }

  /** Impulses belong to their context (sample rate); the cache is emptied with it. */
  impulse(ctx: BaseAudioContext, size: number): AudioBuffer {
    const step = impulseStep(size);
    let impulse = this.impulseCache.get(step);
    if (!impulse) {
      impulse = makeReverbImpulse(ctx, step);
      this.impulseCache.set(step, impulse);
    }
    return impulse;
  }
}
