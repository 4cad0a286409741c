import { describe, expect, it } from 'vitest';
import { holdParamAt, rampParamTo, setParamAt } from './param-course';
import { RecordingAudioContext, RecordingParam } from './test-support/recording-audio-context';
import { schedule } from './test-support/schedule';

function gainParam() {
  const ctx = new RecordingAudioContext();
  const param = new RecordingParam(ctx, 'gain', 1);
  return { ctx, param, audio: param as unknown as AudioParam };
}

describe('holding a gain', () => {
  it('lets a fade-in still running at a later hold run on up to it, then holds its value', () => {
    const { param, audio } = gainParam();
    setParamAt(audio, 0, 0);
    rampParamTo(audio, 1, 3);
    holdParamAt(audio, 1, 0);
    rampParamTo(audio, 0, 4);
    expect(schedule(param).slice(2)).toEqual([
      ['cancelScheduledValues', undefined, 1],
      ['linearRampToValueAtTime', 0.333333, 1],
      ['linearRampToValueAtTime', 0, 4],
    ]);
    expect([0.5, 1, 2.5, 4].map((t) => param.valueAt(t))).toEqual([1 / 6, 1 / 3, 1 / 6, 0].map((v) => expect.closeTo(v, 6)));
  });

  it('holds at the end value of a ramp that has finished before the hold', () => {
    const { param, audio } = gainParam();
    setParamAt(audio, 0, 0);
    rampParamTo(audio, 1, 0.06);
    holdParamAt(audio, 9, 0);
    expect(schedule(param).slice(2)).toEqual([
      ['cancelScheduledValues', undefined, 9],
      ['setValueAtTime', 1, 9],
    ]);
  });

  it('holds at the live value for the present moment', () => {
    const { ctx, param, audio } = gainParam();
    setParamAt(audio, 0, 0);
    rampParamTo(audio, 1, 0.06);
    ctx.currentTime = 0.03;
    holdParamAt(audio, 0.03, 0.03);
    expect(schedule(param).slice(-1)).toEqual([['setValueAtTime', 0.5, 0.03]]);
    expect(param.valueAt(0.05)).toBeCloseTo(0.5, 9);
  });
});
