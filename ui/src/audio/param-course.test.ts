import { describe, expect, it } from 'vitest';
import { holdParamAt, rampParamTo, setParamAt } from './param-course';
import { RecordingAudioContext, RecordingParam } from './test-support/recording-audio-context';
import { schedule } from './test-support/schedule';

/** A parameter of a browser without cancelAndHoldAtTime (Firefox). */
function paramWithoutHold(ctx: RecordingAudioContext): AudioParam {
  const param = new RecordingParam(ctx, 'gain', 1);
  Object.defineProperty(param, 'cancelAndHoldAtTime', { value: undefined });
  return param as unknown as AudioParam;
}

describe('holding a gain where cancelAndHoldAtTime is missing', () => {
  it('anchors a later hold at the value our own fade-in will have reached then', () => {
    const ctx = new RecordingAudioContext();
    const param = paramWithoutHold(ctx);
    setParamAt(param, 0, 0);
    rampParamTo(param, 1, 3);
    holdParamAt(param, 1, 0);
    rampParamTo(param, 0, 4);
    expect(schedule(param).slice(2)).toEqual([
      ['cancelScheduledValues', undefined, 1],
      ['setValueAtTime', 0.333333, 1],
      ['linearRampToValueAtTime', 0, 4],
    ]);
    expect((param as unknown as RecordingParam).valueAt(2.5)).toBeCloseTo(1 / 6, 6);
  });

  it('holds at the live value for the present moment', () => {
    const ctx = new RecordingAudioContext();
    const param = paramWithoutHold(ctx);
    setParamAt(param, 0, 0);
    rampParamTo(param, 1, 0.06);
    ctx.currentTime = 0.03;
    holdParamAt(param, 0.03, 0.03);
    expect(schedule(param).slice(-1)).toEqual([['setValueAtTime', 0.5, 0.03]]);
  });
});
