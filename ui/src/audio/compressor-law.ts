// The master compressor's law, in plain arithmetic so that the audio thread's processor and
// the tests share it. It follows the platform's dynamics compressor: a static curve that is
// linear up to the threshold, bends over a soft knee into the ratio's slope, a make-up gain
// that brings a full-scale input back towards full scale, and a gain that falls with the
// attack time and recovers with the release time. Unlike the platform's node it has no
// look-ahead delay, so a cue's first sample leaves as soon as it is played.

export interface CompressorSettings {
  threshold: number;
  knee: number;
  ratio: number;
  attack: number;
  release: number;
}

export const MASTER_COMPRESSOR: CompressorSettings = { threshold: -24, knee: 30, ratio: 3, attack: 0.02, release: 0.25 };

/** The registered name of the processor on the audio thread. */
export const COMPRESSOR_PROCESSOR = 'orvane-master-compressor';

/** The detector holds a crest this long (time constant), enough to ride over a low tone's period. */
const PEAK_HOLD_SECONDS = 0.01;

const toDb = (linear: number) => 20 * Math.log10(linear);
const fromDb = (db: number) => 10 ** (db / 20);

/** The static curve for one setting: output level (linear) for a steady input level (linear). */
export interface StaticCurve {
  /** Output amplitude for an input amplitude ≥ 0. */
  apply(level: number): number;
  /** Linear gain applied after the curve, so that full scale comes out near full scale. */
  makeup: number;
}

export function staticCurve(settings: CompressorSettings): StaticCurve {
  const ratio = Math.max(1, settings.ratio);
  const knee = Math.max(0, settings.knee);
  const threshold = fromDb(Math.min(0, settings.threshold));
  const slope = 1 / ratio;
  const kneeEndDb = toDb(threshold) + knee;
  const kneeEnd = fromDb(kneeEndDb);
  // The knee is t + (1 − e^(−k(x − t)))/k: it leaves the threshold with slope 1 and reaches
  // the knee's end with the ratio's slope (in dB over dB); k is found by bisection.
  const kneeAt = (x: number, k: number) => (k <= 0 || x <= threshold ? x : threshold + (1 - Math.exp(-k * (x - threshold))) / k);
  const dbSlopeAt = (x: number, k: number) => (x * Math.exp(-k * (x - threshold))) / kneeAt(x, k);
  let k = 0;
  if (knee > 0 && ratio > 1) {
    let lo = 0.1;
    let hi = 10000;
    for (let i = 0; i < 60; i++) {
      const mid = Math.sqrt(lo * hi);
      if (dbSlopeAt(kneeEnd, mid) > slope) lo = mid;
      else hi = mid;
    }
    k = Math.sqrt(lo * hi);
  }
  const kneeEndOut = knee > 0 ? toDb(kneeAt(kneeEnd, k)) : kneeEndDb;
  const apply = (level: number): number => {
    if (level <= threshold || ratio === 1) return level;
    if (knee > 0 && level < kneeEnd) return kneeAt(level, k);
    return fromDb(kneeEndOut + (toDb(level) - kneeEndDb) * slope);
  };
  return { apply, makeup: (1 / apply(1)) ** 0.6 };
}

/** Reduction in dB (≤ 0) that the curve asks for at a steady input amplitude. */
export function reductionDb(curve: StaticCurve, level: number): number {
  if (!(level > 0)) return 0;
  return Math.min(0, toDb(curve.apply(level) / level));
}

/**
 * The running state of one compressor: a peak detector that holds a tone's crest over its
 * period, and a gain reduction (dB) that follows the curve with the attack time on the way
 * down and the release time on the way up.
 */
export class CompressorState {
  peak = 0;
  reduction = 0;
  private curve: StaticCurve;
  // The settings the curve and the time constants were worked out for.
  private readonly made: CompressorSettings;
  private attackCoefficient = 1;
  private releaseCoefficient = 1;
  private readonly peakFall: number;

  constructor(
    settings: CompressorSettings,
    private readonly sampleRate: number,
  ) {
    this.made = { ...settings };
    this.curve = staticCurve(settings);
    this.setTimes(settings);
    this.peakFall = Math.exp(-1 / (PEAK_HOLD_SECONDS * sampleRate));
  }

  /**
   * The curve and the time constants follow the settings; they are worked out again only when
   * the settings change. Called for every block on the audio thread, so it compares numbers
   * and makes nothing: whatever it allocated would be collected on that thread.
   */
  configure(settings: CompressorSettings): void {
    const made = this.made;
    if (settings.threshold !== made.threshold || settings.knee !== made.knee || settings.ratio !== made.ratio) {
      made.threshold = settings.threshold;
      made.knee = settings.knee;
      made.ratio = settings.ratio;
      this.curve = staticCurve(settings);
    }
    if (settings.attack !== made.attack || settings.release !== made.release) this.setTimes(settings);
  }

  get makeup(): number {
    return this.curve.makeup;
  }

  private setTimes(settings: CompressorSettings): void {
    this.made.attack = settings.attack;
    this.made.release = settings.release;
    this.attackCoefficient = this.coefficient(settings.attack);
    // Most of the way back (about 86 %) within the release time, as the platform's node recovers.
    this.releaseCoefficient = this.coefficient(settings.release / 2);
  }

  private coefficient(seconds: number): number {
    return seconds > 0 ? 1 - Math.exp(-1 / (seconds * this.sampleRate)) : 1;
  }

  /**
   * Processes one block in place: `channels` are the block's channel arrays (equal lengths).
   * The detector hears the loudest channel; every channel gets the same gain.
   */
  process(channels: Float32Array[], settings: CompressorSettings): void {
    this.configure(settings);
    const count = channels.length;
    const frames = count ? channels[0].length : 0;
    const attack = this.attackCoefficient;
    const release = this.releaseCoefficient;
    const peakFall = this.peakFall;
    const curve = this.curve;
    const makeup = curve.makeup;
    let peak = this.peak;
    let reduction = this.reduction;
    for (let i = 0; i < frames; i++) {
      let level = 0;
      for (let c = 0; c < count; c++) level = Math.max(level, Math.abs(channels[c][i]));
      peak = level > peak ? level : peak * peakFall;
      const wanted = reductionDb(curve, peak);
      reduction += (wanted - reduction) * (wanted < reduction ? attack : release);
      const gain = makeup * 10 ** (reduction / 20);
      for (let c = 0; c < count; c++) channels[c][i] *= gain;
    }
    // Denormals would cost the audio thread dearly in a long silence.
    this.peak = peak < 1e-20 ? 0 : peak;
    this.reduction = reduction > -1e-9 ? 0 : reduction;
  }
}
