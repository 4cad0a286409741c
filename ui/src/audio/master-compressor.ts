import { COMPRESSOR_PROCESSOR, MASTER_COMPRESSOR } from './compressor-law';
import type { CompressorSettings } from './compressor-law';
import type { AudioEngineOptions } from './audio-platform';
import processorUrl from './master-compressor.worklet.ts?worker&url';

/** The master chain's compressor: the platform's node until our own processor has loaded. */
export type MasterCompressor = DynamicsCompressorNode | AudioWorkletNode;

export type CompressorLoader = NonNullable<AudioEngineOptions['loadCompressor']>;

export const SETTING_NAMES = ['threshold', 'knee', 'ratio', 'attack', 'release'] as const satisfies readonly (keyof CompressorSettings)[];

export function makePlatformCompressor(ctx: BaseAudioContext): DynamicsCompressorNode {
  const compressor = ctx.createDynamicsCompressor();
  for (const name of SETTING_NAMES) compressor[name].value = MASTER_COMPRESSOR[name];
  return compressor;
}

/** Puts `next` between the leveller's meter and the master volume, in place of `old`. */
export function replaceCompressor(meter: AudioNode, old: AudioNode | null, next: AudioNode, output: AudioNode): void {
  meter.disconnect();
  meter.connect(next);
  next.connect(output);
  old?.disconnect();
}

export const loadWorkletCompressor: CompressorLoader = (ctx) => {
  const worklet = (ctx as { audioWorklet?: AudioWorklet }).audioWorklet;
  if (!worklet || typeof AudioWorkletNode !== 'function') return null;
  return worklet.addModule(processorUrl).then(
    () =>
      new AudioWorkletNode(ctx, COMPRESSOR_PROCESSOR, {
        numberOfInputs: 1,
        numberOfOutputs: 1,
        channelCount: 2,
        channelCountMode: 'clamped-max',
        channelInterpretation: 'speakers',
        parameterData: { ...MASTER_COMPRESSOR },
      }),
  );
};

/** The five settings of either kind of compressor, as audio parameters. */
export function compressorSettings(node: AudioNode): Record<keyof CompressorSettings, AudioParam> {
  const parameters = (node as { parameters?: AudioParamMap }).parameters;
  const find = (name: keyof CompressorSettings): AudioParam => {
    const param = parameters ? parameters.get(name) : (node as unknown as Record<string, AudioParam>)[name];
    if (!param) throw new Error(`compressor without ${name}`);
    return param;
  };
  return Object.fromEntries(SETTING_NAMES.map((name) => [name, find(name)])) as Record<keyof CompressorSettings, AudioParam>;
}
