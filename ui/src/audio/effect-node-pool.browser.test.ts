import { describe, expect, it } from 'vitest';
import { EffectNodePool } from './effect-node-pool';
import { makeConvolver, makeEchoLine } from './effect-stage';
import { impulseSeconds, makeReverbImpulse } from './reverb-impulse';
import { ManualClock } from './test-support/manual-clock';
import { at, peak, SAMPLE_RATE, sine } from './test-support/offline-render';

const STEP = 2;
const TAIL = impulseSeconds(STEP);

/**
 * A tone into a node from the pool until 0.3 s, when its voice gives it back; at `retakeAt`
 * the next voice takes a node of the same kind, whose own tone starts 0.1 s later.
 */
async function secondVoiceHears(kind: 'reverb' | 'echo', retakeAt: number) {
  const ctx = new OfflineAudioContext(1, Math.round((retakeAt + 0.5) * SAMPLE_RATE), SAMPLE_RATE);
  const clock = new ManualClock();
  const pool = new EffectNodePool(ctx, clock, (operation, error) => {
    throw new Error(`${operation}: ${String(error)}`);
  });
  const key = kind;
  const make = (): AudioNode => (kind === 'reverb' ? makeConvolver(ctx, makeReverbImpulse(ctx, STEP)) : makeEchoLine(ctx));
  const tail = kind === 'reverb' ? TAIL : 1.5;
  const node = pool.take(key, make);
  if (node instanceof DelayNode) node.delayTime.value = 0.25;
  const source = ctx.createBufferSource();
  source.buffer = sine(ctx, 440, 0.3, 0.5);
  source.connect(node).connect(ctx.destination);
  source.start(0);
  let second: AudioNode | null = null;
  at(ctx, 0.3, () => {
    source.disconnect();
    node.disconnect();
    pool.give(key, node, tail);
  });
  // The wall clock catches up with the render at each stop.
  let wallMs = 0;
  const catchUp = (t: number) => {
    clock.advance(t * 1000 - wallMs);
    wallMs = t * 1000;
  };
  for (let t = 0.5; t < retakeAt; t += 0.5) at(ctx, t, () => catchUp(t));
  at(ctx, retakeAt, () => {
    catchUp(retakeAt);
    second = pool.take(key, make);
    const next = ctx.createBufferSource();
    next.buffer = sine(ctx, 440, 0.3, 0.5);
    next.connect(second).connect(ctx.destination);
    next.start(retakeAt + 0.1);
  });
  const out = (await ctx.startRendering()).getChannelData(0);
  return {
    first: peak(out, 0.05, 0.3),
    left: peak(out, retakeAt + 0.01, retakeAt + 0.1),
    next: peak(out, retakeAt + 0.15, retakeAt + 0.45),
    reused: second === node,
    pool,
  };
}

describe('a pooled effect node', () => {
  it.each(['reverb', 'echo'] as const)('(%s) comes back to the next voice with nothing of the last one', async (kind) => {
    // Let go of at 0.3 s, drained for its tail and a quarter of a second more.
    const retakeAt = 0.3 + (kind === 'reverb' ? TAIL : 1.5) + 0.3;
    const heard = await secondVoiceHears(kind, retakeAt);
    expect(heard.first).toBeGreaterThan(0.01);
    expect(heard.reused).toBe(true);
    expect(heard.left).toBeLessThan(1e-4);
    expect(heard.next).toBeGreaterThan(0.01);
  });

  it('is not handed out while its tail still drains', async () => {
    const early = await secondVoiceHears('reverb', 1);
    expect(early.reused).toBe(false);
    expect(early.left).toBe(0);
    expect(early.next).toBeGreaterThan(0.01);
  });
});
