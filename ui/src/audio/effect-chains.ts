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
export const STOCK_GAP_MS = SPARE_DELAY_MS;

const noop = (): void => {};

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
  readonly #wanted = new Map<string, (ctx: BaseAudioContext) => AudioNode>();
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
      if (fx?.distortion?.on === true) this.#wanted.set('shaper', (ctx) => makeShaper(ctx, this.curve()));
      if (fx?.delay?.on === true) this.#wanted.set('echo', (ctx) => makeEchoLine(ctx));
      if (fx?.reverb?.on === true) {
        const size = finite(fx.reverb.size, 0.55);
        this.#wanted.set(`reverb:${impulseStep(size)}`, (ctx) => makeConvolver(ctx, this.impulse(ctx, size)));
      }
    }
    this.#armStock();
  }

  #armStock(): void {
    if (this.#stockTimer !== null || !this.nodes || this.#wanted.size === 0) return;
    this.#stockTimer = this.clock.setTimeout(() => {
      this.#stockTimer = null;
      const pool = this.nodes;
      const ctx = this.#ctx;
      if (!pool || !ctx) return;
      // A kind the pool has had a node of is kept in stock by the pool itself.
      const missing = [...this.#wanted].find(([key]) => !pool.knows(key));
      if (!missing) return;
      const [key, make] = missing;
      pool.stock(key, () => make(ctx));
      this.#armStock();
    }, STOCK_GAP_MS);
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
    const curve = this.curve();
    return this.withPooledNode(ctx, 'shaper', 0, () => makeShaper(ctx, curve), (shaper) => buildDistortion(ctx, fx, shaper));
  }

  chorus(ctx: BaseAudioContext, fx: ChorusEffect): EffectStage {
    return buildChorus(ctx, fx);
  }

  delay(ctx: BaseAudioContext, fx: DelayEffect): EffectStage {
    return this.withPooledNode(ctx, 'echo', ECHO_TAIL_S, () => makeEchoLine(ctx), (delay) => buildDelay(ctx, fx, delay));
  }

  reverb(ctx: BaseAudioContext, fx: ReverbEffect): EffectStage {
    const size = finite(fx.size, 0.55);
    const step = impulseStep(size);
    const make = () => makeConvolver(ctx, this.impulse(ctx, size));
    return this.withPooledNode(ctx, `reverb:${step}`, impulseSeconds(step), make, (convolver) => buildReverb(ctx, fx, convolver));
  }

  eq(ctx: BaseAudioContext, fx: EqEffect): EffectStage | null {
    return buildEq(ctx, fx);
  }

  /**
   * A stage around a node that is costly to make, taken from the context's pool and given
   * back, to drain its tail of `tailSeconds`, when the stage is released.
   */
  withPooledNode<T extends AudioNode>(
    ctx: BaseAudioContext,
    key: string,
    tailSeconds: number,
    make: () => T,
    build: (node: T) => EffectStage,
  ): EffectStage {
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
