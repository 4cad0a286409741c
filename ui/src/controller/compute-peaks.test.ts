import { describe, expect, it } from 'vitest';
import { computePeaks } from './compute-peaks';
import { fakeAudioBuffer } from './testing/fake-audio-buffer';

/** Sample i is ±(i + 1) / 10,000, negative on odd i: each bucket's peak is its last sample's size. */
function ramp(length: number): Float32Array {
  return Float32Array.from({ length }, (_, i) => ((i % 2 ? -1 : 1) * (i + 1)) / 10000);
}

describe('waveform peaks', () => {
  it('reads 1,000 samples as 240 buckets of 4 and leaves the last 40 samples unread', () => {
    const samples = ramp(1000);
    // A spike past the last whole bucket must not show.
    samples[990] = 1;
    const peaks = computePeaks(fakeAudioBuffer(samples), 240);
    expect(peaks).toHaveLength(240);
    expect(peaks[0]).toBeCloseTo(4 / 10000, 6);
    expect(peaks[1]).toBeCloseTo(8 / 10000, 6);
    expect(peaks[239]).toBeCloseTo(960 / 10000, 6);
    expect(Math.max(...peaks)).toBeLessThan(0.1);
  });

  it('reads 100 samples as 100 one-sample buckets followed by 140 zeros', () => {
    const samples = ramp(100);
    const peaks = computePeaks(fakeAudioBuffer(samples), 240);
    expect(peaks).toHaveLength(240);
    expect(peaks.slice(0, 100)).toEqual(Array.from(samples, (value) => Math.abs(value)));
    expect(peaks.slice(100)).toEqual(new Array(140).fill(0));
  });

  it('takes the size of negative samples and reads the first channel only', () => {
    const left = new Float32Array([0.1, -0.9, 0.2, -0.3]);
    const audio = {
      numberOfChannels: 2,
      getChannelData: (channel: number) => (channel === 0 ? left : new Float32Array([1, 1, 1, 1])),
    };
    expect(computePeaks(audio, 2).map((value) => Number(value.toFixed(3)))).toEqual([0.9, 0.3]);
  });

  it('gives zeros for audio with no samples', () => {
    expect(computePeaks(fakeAudioBuffer([]), 3)).toEqual([0, 0, 0]);
  });
});
