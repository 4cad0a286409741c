/** Decoded audio of one channel: an object of its own class, as the platform's audio buffers are. */
class FakeAudioBuffer {
  readonly numberOfChannels = 1;
  readonly length: number;
  readonly duration: number;
  constructor(
    private readonly data: Float32Array,
    readonly sampleRate: number,
  ) {
    this.length = data.length;
    this.duration = data.length / sampleRate;
  }

  getChannelData(channel: number): Float32Array {
    if (channel !== 0) throw new RangeError(`no channel ${channel}`);
    return this.data;
  }
}

/** Decoded audio as the controller reads it: a length, a rate and the first channel's samples. */
export function fakeAudioBuffer(samples: Float32Array | number[], sampleRate = 48000): AudioBuffer {
  const data = samples instanceof Float32Array ? samples : Float32Array.from(samples);
  return new FakeAudioBuffer(data, sampleRate) as unknown as AudioBuffer;
}
