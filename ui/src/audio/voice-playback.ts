import type { CueEffects } from '../model/cue';
import { clamp } from '../model/clamp';
import { DEFAULT_FADE_MS } from '../model/default-fade';
import type { WallClock } from './audio-platform';
import type { EffectChain } from './effect-chains';
import type { EngineDiagnostics } from './engine-diagnostics';
import { finite } from './finite';
import { fallToZeroAt, holdParamAt, rampParamTo, setParamAt } from './param-course';

const SHORT_CUE_SECONDS = 5;
/** How much longer than the earliest start a held-back voice waits for its clock, and how often it looks. */
const HELD_START_PATIENCE_S = 5;
const HELD_START_POLL_MS = 20;

/** What `play` reads of a cue; `resume`, `seekToFraction` and live trims pass such records. */
export interface PlayableCue {
  id: string;
  loop: boolean;
  start?: number;
  end?: number | null;
  fadeInSec?: number;
  fadeOutSec?: number;
  fx?: CueEffects;
}

export interface PlayOptions {
  /** Buffer position (seconds) to start at; the trim start when absent. */
  resumeAt?: number;
}

/** The one voice that sounds. */
export interface Voice {
  source: AudioBufferSourceNode;
  /** Declick gain: the first node after the source. */
  gain: GainNode;
  /** Fade envelope; it is the chain's `fade` stage. */
  envelopeGain: GainNode;
  fxCleanup: () => void;
  cueId: string;
  buffer: AudioBuffer;
  start: number;
  end: number;
  looping: boolean;
  /** Buffer position at audio-clock time `posBaseAt`. */
  posBase: number;
  posBaseAt: number;
  stopTimer: unknown;
  skipAutoLevel: boolean;
  fadeInSec: number;
  fadeOutSec: number;
  fx?: CueEffects;
}

/** Where a new voice goes in its context. */
export interface VoiceRoute {
  /** The master chain's input, where the voice's effect chain ends. */
  master: AudioNode;
  /** Builds the voice's effect chain from its declick gain, with its envelope as the `fade` stage. */
  chain: (input: AudioNode, envelope: GainNode) => EffectChain;
  /** Opens the output for the voice; the answer lets it go once the voice's stages are released. */
  hold: () => () => void;
}

export interface VoicePlaybackOptions {
  clock: WallClock;
  diagnostics: EngineDiagnostics;
  /** The earliest time, on the current context's own clock, at which a sound may start. */
  earliestStart: () => number;
}

/**
 * The one voice that sounds: its start over the trimmed region with the declick and the
 * cue's fade-in, its loop, its tail to the end point with the fade-out, and its end, whether
 * it reaches it by itself (reported to the ended handler) or is killed (never reported).
 */
export class VoicePlayback {
  /** The voice that sounds now. */
  voice: Voice | null = null;
  /** The declick time: the fade that opens every voice and closes every voice that is stopped. */
  fadeSeconds = DEFAULT_FADE_MS / 1000;
  /** Wall-clock time by which every declick fall started so far has ended. */
  fallsEndAt = 0;
  endedHandler: ((cueId: string) => void) | null = null;

  readonly #clock: WallClock;
  readonly #diagnostics: EngineDiagnostics;
  readonly #earliestStart: () => number;

  constructor(options: VoicePlaybackOptions) {
    this.#clock = options.clock;
    this.#diagnostics = options.diagnostics;
    this.#earliestStart = options.earliestStart;
  }

  /** Starts a voice of `cue` at `resumeAt` (the trim start when absent); no voice may sound yet. */
  start(ctx: BaseAudioContext, cue: PlayableCue, buffer: AudioBuffer, resumeAt: number | undefined, route: VoiceRoute): void {
    const f = this.fadeSeconds;
    const length = buffer.duration;
    const start = clamp(finite(cue.start, 0), 0, length);
    const end = cue.end === null || cue.end === undefined ? length : clamp(finite(cue.end, length), start + 0.01, length);
    const from = resumeAt === undefined ? start : clamp(finite(resumeAt, start), start, end);
    const looping = Boolean(cue.loop);

    const source = ctx.createBufferSource();
    source.buffer = buffer;
    const declick = ctx.createGain();
    declick.gain.value = 0;
    source.connect(declick);
    const envelope = ctx.createGain();
    envelope.gain.value = 1;
    let chain: EffectChain;
    try {
      chain = route.chain(declick, envelope);
      chain.output.connect(route.master);
    } catch (error) {
      source.disconnect();
      declick.disconnect();
      envelope.disconnect();
      throw error;
    }

    const t0 = Math.max(ctx.currentTime, this.#earliestStart());
    setParamAt(declick.gain, 0, t0);
    rampParamTo(declick.gain, 1, t0 + f);

    const fadeApplies = cue.fx?.fade?.on !== false;
    const fadeIn = fadeApplies ? Math.max(0, finite(cue.fadeInSec, 0)) : 0;
    // Only a start at the head of the region fades in; later starts are at full level at once.
    if (fadeIn > 0 && Math.abs(from - start) < 0.05) {
      setParamAt(envelope.gain, 0, t0);
      rampParamTo(envelope.gain, 1, t0 + fadeIn);
    } else {
      setParamAt(envelope.gain, 1, t0);
    }

    // An empty loop region would make the source loop the whole buffer; it repeats nothing instead.
    source.loop = looping && end > start;
    source.loopStart = start;
    source.loopEnd = end;
    source.start(t0, from);
    const releaseOutput = route.hold();

    const voice: Voice = {
      source,
      gain: declick,
      envelopeGain: envelope,
      fxCleanup: () => {
        try {
          chain.cleanup();
          source.disconnect();
          declick.disconnect();
          envelope.disconnect();
        } finally {
          releaseOutput();
        }
      },
      cueId: cue.id,
      buffer,
      start,
      end,
      looping,
      posBase: from,
      posBaseAt: t0,
      stopTimer: null,
      skipAutoLevel: !looping && end - start < SHORT_CUE_SECONDS,
      fadeInSec: finite(cue.fadeInSec, 0),
      fadeOutSec: fadeApplies ? Math.max(0, finite(cue.fadeOutSec, 0)) : 0,
      fx: cue.fx,
    };
    this.voice = voice;
    source.onended = () => {
      if (this.voice !== voice) return;
      this.voice = null;
      if (voice.stopTimer !== null) this.#clock.clearTimeout(voice.stopTimer);
      voice.stopTimer = null;
      try {
        voice.fxCleanup();
      } catch {
        // the nodes are released either way
      }
      this.callEnded(voice.cueId);
    };
    if (!looping) this.scheduleTail(voice);
  }

  callEnded(cueId: string): void {
    try {
      this.endedHandler?.(cueId);
    } catch (error) {
      this.#diagnostics.failure('onEnded', error);
    }
  }

  position(voice: Voice): number {
    // A voice held back to a later start stands at its first sample until then.
    const elapsed = Math.max(0, voice.source.context.currentTime - voice.posBaseAt);
    if (voice.looping) {
      const span = Math.max(0.02, voice.end - voice.start);
      const offset = (voice.posBase - voice.start + elapsed) % span;
      return voice.start + (offset < 0 ? offset + span : offset);
    }
    return Math.min(voice.posBase + elapsed, voice.end);
  }

  /** Falls to silence at the end point, then stops the source by wall-clock time. */
  scheduleTail(voice: Voice): void {
    const f = this.fadeSeconds;
    const clockNow = voice.source.context.currentTime;
    const now = Math.max(clockNow, voice.posBaseAt);
    const remaining = Math.max(0, voice.end - this.position(voice));
    fallToZeroAt(voice.gain.gain, now + remaining, f, clockNow);

    if (voice.fadeOutSec > 0) {
      const endPoint = now + remaining;
      // Up to the fall the envelope keeps its course (a running fade-in, a live loop's return to 1).
      holdParamAt(voice.envelopeGain.gain, Math.max(now, endPoint - voice.fadeOutSec), clockNow);
      rampParamTo(voice.envelopeGain.gain, 0, endPoint);
    }

    if (voice.stopTimer !== null) this.#clock.clearTimeout(voice.stopTimer);
    voice.stopTimer = null;
    this.armStop(voice, now + remaining + f, 0);
  }

  /**
   * Stops the source when the audio clock says `stopAt`, with a wall-clock timer, so a stalled
   * clock cannot keep a finished cue "playing" for ever. A voice held back to a later start waits
   * for the clock to get there first: meanwhile the clock may stand still or start late, so
   * no wall-clock time can be told for its end until it sounds.
   */
  armStop(voice: Voice, stopAt: number, waitedMs: number): void {
    const clockNow = voice.source.context.currentTime;
    // A clock that never gets there is a dead context; the cue ends all the same.
    if (voice.posBaseAt > clockNow && waitedMs < (this.#earliestStart() + HELD_START_PATIENCE_S) * 1000) {
      voice.stopTimer = this.#clock.setTimeout(() => {
        voice.stopTimer = null;
        if (this.voice === voice) this.armStop(voice, stopAt, waitedMs + HELD_START_POLL_MS);
      }, HELD_START_POLL_MS);
      return;
    }
    voice.stopTimer = this.#clock.setTimeout(() => {
      voice.stopTimer = null;
      // A clock that runs has the say, however slow it is against the wall clock: the rest of
      // the fall is waited for. Only a clock that stood still since is taken for dead.
      const clockThen = voice.source.context.currentTime;
      if (this.voice === voice && clockThen < stopAt && clockThen > clockNow) {
        this.armStop(voice, stopAt, waitedMs);
        return;
      }
      try {
        voice.source.stop();
      } catch {
        // already stopped
      }
    }, Math.max(0, stopAt - clockNow) * 1000 + 30);
  }

  /** Silences the voice with the declick alone; a killed voice never reports an end. */
  kill(seconds: number): void {
    const voice = this.voice;
    if (!voice) return;
    this.voice = null;
    if (voice.stopTimer !== null) this.#clock.clearTimeout(voice.stopTimer);
    voice.stopTimer = null;
    voice.source.onended = null;
    this.fallsEndAt = Math.max(this.fallsEndAt, this.#clock.now() + (seconds + 0.02) * 1000);
    try {
      const now = voice.source.context.currentTime;
      // A cue that does not loop already falls to silence at its end point; sooner than a new fall would.
      const endAt = voice.looping ? Infinity : voice.posBaseAt + (voice.end - voice.posBase);
      if (endAt > now + seconds) {
        holdParamAt(voice.gain.gain, now, now);
        rampParamTo(voice.gain.gain, 0, now + seconds);
      }
      try {
        voice.source.stop(now + seconds + 0.02);
      } catch {
        // already stopped
      }
    } catch (error) {
      this.#diagnostics.failure('stop', error);
    }
    // Reverb and delay tails ring on in their stages until the release.
    this.#clock.setTimeout(() => {
      try {
        voice.fxCleanup();
      } catch {
        // the nodes are released either way
      }
    }, (seconds + 0.05) * 1000);
  }

  /** Switches the loop of a sounding voice in place, at audio-clock time `now`. */
  changeLoop(voice: Voice, looping: boolean, now: number): void {
    voice.posBase = this.position(voice);
    voice.posBaseAt = now;
    voice.looping = looping;
    voice.source.loopStart = voice.start;
    voice.source.loopEnd = voice.end;
    voice.source.loop = looping && voice.end > voice.start;
    voice.skipAutoLevel = !looping && voice.end - voice.start < SHORT_CUE_SECONDS;
    if (voice.stopTimer !== null) this.#clock.clearTimeout(voice.stopTimer);
    voice.stopTimer = null;
    // Back to full level within the declick time, so switching the loop on rescues a fading tail.
    for (const param of [voice.gain.gain, voice.envelopeGain.gain]) {
      holdParamAt(param, now, now);
      rampParamTo(param, 1, now + this.fadeSeconds);
    }
    if (!looping) this.scheduleTail(voice);
  }
}
