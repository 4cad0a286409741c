import type { Voice } from '../audio-engine';
import type { RecordingBufferSource, RecordingGain, RecordingParam } from './recording-audio-context';
import type { PlayableCue } from '../audio-engine';

const round = (x: number | undefined) => (x === undefined ? undefined : Math.round(x * 1e6) / 1e6);

/**
 * A parameter's scheduling calls as [method, value, time], rounded to the microsecond;
 * with `since` (a count from `mark`), only the calls made after that mark.
 */
export function schedule(param: AudioParam | RecordingParam, since = 0): Array<[string, number | undefined, number]> {
  return (param as RecordingParam).calls
    .slice(since)
    .filter((c) => c.method !== 'value')
    .map((c) => [c.method, round(c.value), round(c.time) as number]);
}

export function mark(param: AudioParam | RecordingParam): number {
  return (param as RecordingParam).calls.length;
}

export function declick(voice: Voice): RecordingParam {
  return (voice.gain as unknown as RecordingGain).gain;
}

export function envelope(voice: Voice): RecordingParam {
  return (voice.envelopeGain as unknown as RecordingGain).gain;
}

export function sourceOf(voice: Voice): RecordingBufferSource {
  return voice.source as unknown as RecordingBufferSource;
}

export function cue(fields: Partial<PlayableCue> = {}): PlayableCue {
  return { id: 'cue_1', loop: false, start: 0, end: null, ...fields };
}
