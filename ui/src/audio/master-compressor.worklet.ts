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

class MasterCompressorProcessor extends AudioWorkletProcessor {
  static get parameterDescriptors() {
    return (Object.keys(RANGES) as (keyof CompressorSettings)[]).map((name) => ({
      name,
      defaultValue: MASTER_COMPRESSOR[name],
      minValue: RANGES[name][0],
      maxValue: RANGES[name][1],
      automationRate: 'k-rate',
    }));
  }

  readonly #state = new CompressorState(MASTER_COMPRESSOR, sampleRate);
  readonly #settings: CompressorSettings = { ...MASTER_COMPRESSOR };

  process(inputs: Float32Array[][], outputs: Float32Array[][], parameters: Record<string, Float32Array>): boolean {
    const input = inputs[0] ?? [];
    const output = outputs[0] ?? [];
    for (const name of Object.keys(RANGES) as (keyof CompressorSettings)[]) this.#settings[name] = parameters[name][0];
    if (input.length === 0) {
      for (const channel of output) channel.fill(0);
    } else {
      // A mono input is spread over every output channel, as the platform's nodes up-mix it.
      output.forEach((channel, i) => channel.set(input[Math.min(i, input.length - 1)]));
    }
    this.#state.process(output, this.#settings);
    // Kept alive: a processor that once answers false is never called again here.
    return true;
  }
}

registerProcessor(COMPRESSOR_PROCESSOR, MasterCompressorProcessor);
