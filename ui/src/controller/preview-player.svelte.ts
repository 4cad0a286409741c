import type { Logger } from '../logging/logger';
import { clamp } from '../model/clamp';
import { errorText } from './error-text';
import type { LibraryItem } from './library-item';

/** What the player asks of its audio element. */
export type PreviewAudioElement = Pick<
  HTMLAudioElement,
  'paused' | 'volume' | 'currentTime' | 'duration' | 'src' | 'play' | 'pause' | 'addEventListener'
>;

/** The frame clock the fades run on; the page's own unless a test hands in another. */
export interface PreviewFrames {
  requestFrame(callback: () => void): void;
  now(): number;
}

/** The part of a library item the player plays. */
export type PreviewTrack = Pick<LibraryItem, 'key' | 'url' | 'name'>;

const pageFrames: PreviewFrames = {
  requestFrame: (callback) => requestAnimationFrame(() => callback()),
  now: () => performance.now(),
};

function newAudioElement(): PreviewAudioElement {
  return document.createElement('audio');
}

/**
 * Auditions library tracks on one audio element of its own: the system's default output,
 * outside the cue chain. Every command takes a new number; a fade or a delayed start whose
 * number is no longer the latest stops without effect, so the last command wins.
 */
export class PreviewPlayer {
  readonly fadeSeconds: () => number;
  readonly logger: Logger;
  currentKey = $state<string | null>(null);
  playing = $state(false);
  progressPct = $state(0);
  readonly audio: PreviewAudioElement;
  targetVolume = 1;
  token = 0;
  readonly #frames: PreviewFrames;

  constructor(
    fadeSeconds: () => number,
    logger: Logger,
    audio: PreviewAudioElement = newAudioElement(),
    frames: PreviewFrames = pageFrames,
  ) {
    this.fadeSeconds = fadeSeconds;
    this.logger = logger;
    this.audio = audio;
    this.#frames = frames;
    audio.addEventListener('play', () => this.syncPlayingState());
    audio.addEventListener('pause', () => this.syncPlayingState());
    audio.addEventListener('ended', () => {
      this.currentKey = null;
      this.syncPlayingState();
    });
    audio.addEventListener('timeupdate', () => this.syncProgress());
  }

  toggle(item: PreviewTrack): void {
    const token = ++this.token;
    if (this.currentKey === item.key && !this.audio.paused) {
      this.fadeVolume(token, this.audio.volume, 0, () => this.audio.pause());
    } else if (this.audio.paused) {
      this.startFromTop(item, token);
    } else {
      this.fadeVolume(token, this.audio.volume, 0, () => {
        this.audio.pause();
        this.startFromTop(item, token);
      });
    }
  }

  seek(item: PreviewTrack, fraction: number): void {
    if (this.currentKey !== item.key) return;
    const duration = this.audio.duration;
    if (!Number.isFinite(duration) || duration <= 0) return;
    this.audio.currentTime = clamp(Number.isFinite(fraction) ? fraction : 0, 0, 1) * duration;
    this.syncProgress();
    if (this.audio.paused) this.fadeInFromSilence(item, ++this.token);
  }

  stop(): void {
    if (this.audio.paused) return;
    const token = ++this.token;
    this.fadeVolume(token, this.audio.volume, 0, () => this.audio.pause());
  }

  reset(): void {
    this.token += 1;
    this.audio.pause();
    this.currentKey = null;
    this.syncPlayingState();
  }

  setMasterVolumePct(pct: number): void {
    this.targetVolume = clamp(Number.isFinite(pct) ? pct / 100 : 1, 0, 1);
    if (!this.audio.paused) this.audio.volume = this.targetVolume;
  }

  startFromTop(item: PreviewTrack, token: number): void {
    if (this.currentKey !== item.key) {
      this.audio.src = item.url;
      this.audio.currentTime = 0;
      this.currentKey = item.key;
    }
    this.fadeInFromSilence(item, token);
  }

  fadeInFromSilence(item: PreviewTrack, token: number): void {
    this.audio.volume = 0;
    let started: Promise<void>;
    try {
      started = Promise.resolve(this.audio.play());
    } catch (error) {
      started = Promise.reject(error);
    }
    started.then(
      () => {
        // Read on every frame: a master volume changed during the fade is where it ends.
        if (token === this.token) this.fadeVolume(token, 0, () => this.targetVolume);
      },
      (error: unknown) => {
        this.logger.error('Falha ao tocar prévia', { name: item.name, error: errorText(error) });
        // An element that failed to start must not show as sounding.
        if (token === this.token && !this.audio.paused) this.audio.pause();
        this.syncPlayingState();
      },
    );
  }

  fadeVolume(token: number, from: number, to: number | (() => number), done?: () => void): void {
    const seconds = this.fadeSeconds();
    const length = Math.max(1, Number.isFinite(seconds) ? seconds * 1000 : 0);
    const startedAt = this.#frames.now();
    this.audio.volume = clamp(from, 0, 1);
    const step = (): void => {
      if (this.token !== token) return;
      const progress = clamp((this.#frames.now() - startedAt) / length, 0, 1);
      const target = typeof to === 'function' ? to() : to;
      this.audio.volume = clamp(from + (target - from) * progress, 0, 1);
      if (progress < 1) this.#frames.requestFrame(step);
      else done?.();
    };
    this.#frames.requestFrame(step);
  }

  syncPlayingState(): void {
    this.playing = !this.audio.paused;
    this.syncProgress();
  }

  syncProgress(): void {
    const duration = this.audio.duration;
    this.progressPct =
      Number.isFinite(duration) && duration > 0 ? clamp((this.audio.currentTime / duration) * 100, 0, 100) : 0;
  }
}
