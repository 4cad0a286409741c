import { AudioEngine } from './audio-engine';
import type { WallClock } from './audio-platform';

/** The rehearsal engine's clock: its timers never fire, so it leaves nothing running. */
const stillClock: WallClock = {
  now: () => 0,
  setTimeout: () => null,
  clearTimeout: () => {},
  setInterval: () => null,
  clearInterval: () => {},
};

/**
 * An engine that can play a cue without a sound: its context is an offline one that is never
 * rendered, and it watches no devices and loads no compressor. The first GO of a run costs the
 * web view a few milliseconds more than the next ones, for running the code of the key press
 * for the first time; playing once here beforehand pays that out of the show's time. Null
 * where the platform has no offline context.
 */
export function makeRehearsalEngine(): AudioEngine | null {
  if (typeof OfflineAudioContext !== 'function') return null;
  const ctx = new OfflineAudioContext(2, 128, 48000);
  return new AudioEngine({
    createContext: () => ctx,
    clock: stillClock,
    mediaDevices: null,
    mediaElementsSelectOutput: false,
    loadCompressor: () => null,
  });
}
