// Every gain change the engine schedules on a voice goes through these three helpers.
// Holding a parameter at a future time needs `cancelAndHoldAtTime`, which some browsers
// (Firefox) lack; there we work the held value out from the last straight segment we
// scheduled ourselves, so the helpers remember that segment per parameter.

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

/** Drops everything scheduled from `time` on and keeps the value the course has then. */
export function holdParamAt(param: AudioParam, time: number, now: number): void {
  // At the present moment the live value is the truth; later, our own record of the course.
  const held = time <= now ? param.value : valueOnSegment(lastSegment.get(param), time, param.value);
  if (typeof param.cancelAndHoldAtTime === 'function') {
    param.cancelAndHoldAtTime(time);
  } else {
    param.cancelScheduledValues(time);
    param.setValueAtTime(held, time);
  }
  lastSegment.set(param, { t0: time, v0: held, t1: time, v1: held });
}
