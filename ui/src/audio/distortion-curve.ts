const POINTS = 44100;

/**
 * The wave-shaping curve of the distortion: a soft clipper of strength 50 whose output
 * tops out near 0.35, so a fully wet distortion sounds markedly quieter than the dry cue.
 */
export function makeDistortionCurve(): Float32Array<ArrayBuffer> {
  const curve = new Float32Array(POINTS);
  const degree = Math.PI / 180;
  for (let k = 0; k < POINTS; k++) {
    const x = (2 * k) / POINTS - 1;
    curve[k] = (53 * x * 20 * degree) / (Math.PI + 50 * Math.abs(x));
  }
  return curve;
}
