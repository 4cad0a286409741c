import { clamp } from '../model/clamp';

/** Reverb sizes are quantised to eleven steps so that impulses can be shared and cached. */
export function impulseStep(size: number): number {
  const s = Number.isFinite(size) ? clamp(size, 0, 1) : 0;
  // The epsilon keeps halves rounding up where binary fractions land just below them (0.15 × 10).
  return Math.round(s * 10 + 1e-9);
}

export function impulseSeconds(step: number): number {
  return 0.6 + (step / 10) * 2.4;
}

/** Two channels of independent white noise under a (1 − k/n)^2.5 decay. */
export function makeReverbImpulse(ctx: BaseAudioContext, step: number, random: () => number = Math.random): AudioBuffer {
  // The epsilon keeps 1.8 s from coming out one frame short (0.6 + 0.5 × 2.4 = 1.7999…).
  const frames = Math.max(1, Math.floor(ctx.sampleRate * impulseSeconds(step) + 1e-6));
  const impulse = ctx.createBuffer(2, frames, ctx.sampleRate);
  const decay = new Float32Array(frames);
  for (let k = 0; k < frames; k++) {
    const u = 1 - k / frames;
    decay[k] = u * u * Math.sqrt(u);
  }
  for (let channel = 0; channel < 2; channel++) {
    const data = impulse.getChannelData(channel);
    for (let k = 0; k < frames; k++) data[k] = (random() * 2 - 1) * decay[k];
  }
  return impulse;
}
