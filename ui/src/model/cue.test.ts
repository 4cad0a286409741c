import { describe, expect, it } from 'vitest';
import { EFFECT_ORDER, normaliseEffectOrder } from './cue';

describe('the effective effect order', () => {
  it.each([
    ['a missing order gives the default', undefined, EFFECT_ORDER],
    ['an empty order gives the default', [], EFFECT_ORDER],
    ['a repeated kind and an unknown kind are dropped', ['eq', 'eq', 'wah'], ['eq', 'fade', 'distortion', 'chorus', 'delay', 'reverb']],
    ['a short order keeps its kinds ahead of the rest', ['reverb', 'fade'], ['reverb', 'fade', 'distortion', 'chorus', 'delay', 'eq']],
    ['a full reversed order stays as stored', [...EFFECT_ORDER].reverse(), [...EFFECT_ORDER].reverse()],
    ['entries that are not texts are ignored', [null, 3, { kind: 'eq' }, 'delay'], ['delay', 'fade', 'distortion', 'chorus', 'reverb', 'eq']],
  ])('%s', (_, order, expected) => {
    expect(normaliseEffectOrder(order as unknown[] | undefined)).toEqual(expected);
  });

  it('never hands out the shared default list to be changed', () => {
    const order = normaliseEffectOrder(undefined);
    order.pop();
    expect(EFFECT_ORDER).toHaveLength(6);
    expect(() => (EFFECT_ORDER as string[]).push('eq')).toThrow();
  });
});
