import { describe, expect, it } from 'vitest';
import { CompressorState, MASTER_COMPRESSOR } from './compressor-law';
import type { CompressorSettings } from './compressor-law';

const RATE = 44100;
const BLOCK = 128;

/** Blocks of a 0.7 sine (−3 dBFS), well into the master compressor's knee, on two channels. */
function run(state: CompressorState, blocks: number, settings: (block: number) => CompressorSettings): Float32Array {
  const out = new Float32Array(blocks * BLOCK);
  for (let b = 0; b < blocks; b++) {
    const left = Float32Array.from({ length: BLOCK }, (_, i) => 0.7 * Math.sin((2 * Math.PI * 220 * (b * BLOCK + i)) / RATE));
    const right = left.slice();
    state.process([left, right], settings(b));
    out.set(left, b * BLOCK);
  }
  return out;
}

const peakOf = (samples: Float32Array, from: number, to: number): number => {
  let peak = 0;
  for (let i = from; i < to; i++) peak = Math.max(peak, Math.abs(samples[i]));
  return peak;
};

describe('the master compressor state', () => {
  const settled = (settings: CompressorSettings) => {
    const out = run(new CompressorState(settings, RATE), 400, () => settings);
    return peakOf(out, 300 * BLOCK, 400 * BLOCK);
  };

  it.each([
    ['threshold', { threshold: -40 }],
    ['knee', { knee: 0 }],
    ['ratio', { ratio: 12 }],
  ] as const)('follows a new %s given while it runs, as a state made with it does', (_name, change) => {
    const next = { ...MASTER_COMPRESSOR, ...change };
    const switched = run(new CompressorState(MASTER_COMPRESSOR, RATE), 400, (b) => (b < 100 ? MASTER_COMPRESSOR : next));
    expect(peakOf(switched, 300 * BLOCK, 400 * BLOCK)).toBeCloseTo(settled(next), 4);
    expect(settled(next)).not.toBeCloseTo(settled(MASTER_COMPRESSOR), 2);
  });

  it('takes a new attack time at once: the gain falls faster', () => {
    const fast = { ...MASTER_COMPRESSOR, attack: 0.001 };
    // Made with the default attack, switched to the fast one before the tone's first block.
    const switched = run(new CompressorState(MASTER_COMPRESSOR, RATE), 20, () => fast);
    const slow = run(new CompressorState(MASTER_COMPRESSOR, RATE), 20, () => MASTER_COMPRESSOR);
    expect(peakOf(switched, 10 * BLOCK, 20 * BLOCK)).toBeLessThan(peakOf(slow, 10 * BLOCK, 20 * BLOCK) - 0.01);
  });

  it('gives the same output for the same settings, whether given again as a copy or not', () => {
    const same = run(new CompressorState(MASTER_COMPRESSOR, RATE), 50, () => MASTER_COMPRESSOR);
    const copies = run(new CompressorState(MASTER_COMPRESSOR, RATE), 50, () => ({ ...MASTER_COMPRESSOR }));
    expect(copies).toEqual(same);
  });
});
