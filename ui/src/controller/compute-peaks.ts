/** What the peaks read of decoded audio. */
export type PeakSource = Pick<AudioBuffer, 'numberOfChannels' | 'getChannelData'>;

/**
 * `count` waveform peaks of the first channel: the largest absolute sample of each of
 * `count` equal buckets. Samples past the last whole bucket are not looked at; with fewer
 * samples than buckets, the buckets past the end are 0.
 */
export function computePeaks(audio: PeakSource, count: number): number[] {
  const n = Math.max(0, Math.floor(count));
  const peaks = new Array<number>(n).fill(0);
  if (n === 0 || audio.numberOfChannels < 1) return peaks;
  const samples = audio.getChannelData(0);
  const length = samples.length;
  const bucket = Math.max(1, Math.floor(length / n));
  for (let i = 0; i < n; i++) {
    const from = i * bucket;
    const to = Math.min(length, from + bucket);
    let peak = 0;
    for (let s = from; s < to; s++) {
      const value = Math.abs(samples[s]);
      if (value > peak) peak = value;
    }
    peaks[i] = peak;
  }
  return peaks;
}
