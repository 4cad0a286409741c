// The master compressor on the audio thread (loaded with `audioWorklet.addModule`).
import { COMPRESSOR_PROCESSOR, CompressorState, MASTER_COMPRESSOR } from './compressor-law';
import type { CompressorSettings } from './compressor-law';

// The audio thread's globals; the page's type library does not describe them.
declare const sampleRate: number;
declare class AudioWorkletProcessor {
  readonly port: MessagePort;
}
declare function registerProcessor(name: string, processor: new () => AudioWorkletProcessor): void;

const RANGES: Record<keyof CompressorSettings, [number, number]> = {
  threshold: [-100, 0],
  knee: [0, 40],
  ratio: [1, 20],
  attack: [0, 1],
  release: [0, 1],
};
const NAMES = Object.keys(RANGES) as (keyof CompressorSettings)[];
const NONE: Float32Array[] = [];

class MasterCompressorProcessor extends AudioWorkletProcessor {
  static get parameterDescriptors() {
    return NAMES.map((name) => ({
      name,
      defaultValue: MASTER_COMPRESSOR[name],
      minValue: RANGES[name][0],
      maxValue: RANGES[name][1],
      automationRate: 'k-rate',
    }));
  }

  readonly #state = new CompressorState(MASTER_COMPRESSOR, sampleRate);
  readonly #settings: CompressorSettings = { ...MASTER_COMPRESSOR };

  // Called every 128 frames on the audio thread: it makes nothing, so it leaves nothing for
  // that thread's collector.
  process(inputs: Float32Array[][], outputs: Float32Array[][], parameters: Record<string, Float32Array>): boolean {
    const input = inputs[0] ?? NONE;
    const output = outputs[0] ?? NONE;
    for (let n = 0; n < NAMES.length; n++) this.#settings[NAMES[n]] = parameters[NAMES[n]][0];
    if (input.length === 0) {
      for (let c = 0; c < output.length; c++) output[c].fill(0);
    } else {
      // A mono input is spread over every output channel, as the platform's nodes up-mix it.
      for (let c = 0; c < output.length; c++) output[c].set(input[Math.min(c, input.length - 1)]);
    }
    this.#state.process(output, this.#settings);
    // Kept alive: a processor that once answers false is never called again here.
    return true;
  }
}

registerProcessor(COMPRESSOR_PROCESSOR, MasterCompressorProcessor);
