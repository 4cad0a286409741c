import { bench, describe } from 'vitest';
import { computePeaks } from './compute-peaks';
import { PEAK_COUNT } from './peak-count';
import { fakeAudioBuffer } from './testing/fake-audio-buffer';

// The peaks of a long track are computed when its cue row first draws: they must not hold the page.
function noise(seconds: number): AudioBuffer {
  const samples = new Float32Array(seconds * 48000);
  for (let i = 0; i < samples.length; i++) samples[i] = Math.sin(i * 0.01) * ((i % 97) / 97);
  return fakeAudioBuffer(samples);
}

describe('computePeaks at 48 kHz', () => {
  const cue = noise(30);
  const piece = noise(600);
  bench('a 30 s cue', () => {
    computePeaks(cue, PEAK_COUNT);
  });
  bench('a 10 min piece', () => {
    computePeaks(piece, PEAK_COUNT);
  });
});
