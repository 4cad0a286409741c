// Every gain change the engine schedules on a voice goes through these three helpers.
// Holding a parameter is done by hand rather than with `cancelAndHoldAtTime`: Firefox lacks
// it, and Chromium holds a wrong value when the last ramp has long finished (a gain at 1
// was held at 0.12, a click on every replacement). For a hold in the future we work the
// value out from the last straight segment we scheduled ourselves, remembered per parameter.

interface Segment {
  t0: number;
  v0: number;
  t1: number;
  v1: number;
}

const lastSegment = new WeakMap<AudioParam, Segment>();

function valueOnSegment(segment: Segment | undefined, time: number, fallback: number): number {
  if (!segment) return fallback;
  if (time >= segment.t1 || segment.t1 <= segment.t0) return segment.v1;
  if (time <= segment.t0) return segment.v0;
  return segment.v0 + ((segment.v1 - segment.v0) * (time - segment.t0)) / (segment.t1 - segment.t0);
}

export function setParamAt(param: AudioParam, value: number, time: number): void {
  param.setValueAtTime(value, time);
  lastSegment.set(param, { t0: time, v0: value, t1: time, v1: value });
}

export function rampParamTo(param: AudioParam, value: number, time: number): void {
  const previous = lastSegment.get(param);
  const t0 = previous ? previous.t1 : time;
  const v0 = previous ? previous.v1 : param.value;
  param.linearRampToValueAtTime(value, time);
  lastSegment.set(param, { t0, v0, t1: time, v1: value });
}

/**
 * Drops everything scheduled from `time` on and keeps the value the course has then; the
 * course up to `time` runs on unchanged. `now` is the audio clock.
 */
export function holdParamAt(param: AudioParam, time: number, now: number): void {
  const segment = lastSegment.get(param);
  // At the present moment the live value is the truth; later, our own record of the course.
  const held = time <= now ? param.value : valueOnSegment(segment, time, param.value);
  param.cancelScheduledValues(time);
  if (time > now && segment && segment.t0 < time && time < segment.t1) {
    // The cancel removed a ramp still running at `time`: put back its part up to then.
    param.linearRampToValueAtTime(held, time);
  } else {
    param.setValueAtTime(held, time);
  }
  lastSegment.set(param, { t0: time, v0: held, t1: time, v1: held });
}

/**
 * Falls to 0 at `end` at the slope of a whole fall over `seconds`, starting where our course
 * meets that slope: a rise still under way is cut off there, so a sound with less than two
 * fall times left rises and falls at the same slope, peaking below full level, and never
 * sounds past `end`. `now` is the audio clock.
 */
export function fallToZeroAt(param: AudioParam, end: number, seconds: number, now: number): void {
  const segment = lastSegment.get(param) ?? { t0: now, v0: param.value, t1: now, v1: param.value };
  const slope = 1 / Math.max(seconds, 1e-6);
  let meet = end - segment.v1 / slope;
  if (meet < segment.t1 && segment.t1 > segment.t0) {
    // Where the rise (v0 at t0 to v1 at t1) crosses the fall line (0 at end).
    const rate = (segment.v1 - segment.v0) / (segment.t1 - segment.t0);
    meet = (end * slope - segment.v0 + segment.t0 * rate) / (rate + slope);
  }
  meet = Math.min(end, meet);
  if (meet <= now) {
    holdParamAt(param, now, now);
  } else if (meet < segment.t1) {
    holdParamAt(param, meet, now);
  } else if (meet > segment.t1) {
    setParamAt(param, segment.v1, meet);
  }
  rampParamTo(param, 0, end);
}
