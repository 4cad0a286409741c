import { describe, expect, it } from 'vitest';
import { CapabilityPolicy } from './capability-policy';
import { DEFAULT_PROJECT_COLOR, PROJECT_COLORS } from './project-colors';

describe('the capability flags of each run-time kind', () => {
  const policy = new CapabilityPolicy();
  const features = ['importAudio', 'openExternalProject', 'createProject', 'saveOrExportProject', 'persistProject'];

  it('gives the desktop everything', () => {
    const flags = policy.capabilitiesFor('desktop');
    expect(Object.keys(flags)).toEqual([...features, 'updates']);
    expect(Object.values(flags).every((on) => on)).toBe(true);
  });

  it('gives the development browser every feature but updates', () => {
    const flags = policy.capabilitiesFor('dev-browser');
    expect(features.every((flag) => flags[flag as keyof typeof flags])).toBe(true);
    expect(flags.updates).toBe(false);
  });

  it('gives the web demo nothing', () => {
    expect(Object.values(policy.capabilitiesFor('demo')).some((on) => on)).toBe(false);
  });

  it('answers a fresh record each time, so one holder cannot change another\'s flags', () => {
    const first = policy.capabilitiesFor('desktop');
    first.importAudio = false;
    expect(policy.capabilitiesFor('desktop').importAudio).toBe(true);
  });
});

describe('the project colours', () => {
  it('are sixteen distinct hex colours, the default first and the example colour seventh', () => {
    expect(PROJECT_COLORS).toHaveLength(16);
    expect(new Set(PROJECT_COLORS).size).toBe(16);
    expect(PROJECT_COLORS.every((c) => /^#[0-9a-f]{6}$/.test(c))).toBe(true);
    expect(PROJECT_COLORS[0]).toBe(DEFAULT_PROJECT_COLOR);
    expect(DEFAULT_PROJECT_COLOR).toBe('#e8593a');
    expect(PROJECT_COLORS[6]).toBe('#00796b');
  });
});
