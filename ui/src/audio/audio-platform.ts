// What the engine needs from the platform, gathered in one place so tests can hand it an
// OfflineAudioContext, a recording fake and a manual clock instead of the real ones.

/**
 * The audio context as the engine uses it: an `AudioContext` in the program, an
 * `OfflineAudioContext` or a recording fake in tests. `close`, `setSinkId` and
 * `createMediaStreamDestination` exist only on real-time contexts, and `setSinkId` only
 * where the platform can pick the context's output device.
 */
export type EngineAudioContext = BaseAudioContext & {
  resume(): Promise<void>;
  close?(): Promise<void>;
  setSinkId?(sinkId: string): Promise<void>;
  createMediaStreamDestination?(): MediaStreamAudioDestinationNode;
};

/** Wall-clock time and timers (milliseconds). Handles are opaque. */
export interface WallClock {
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

/** The audio element that plays the media route on a chosen output device. */
export interface OutputElement {
  muted: boolean;
  srcObject: MediaProvider | null;
  play(): Promise<void>;
  pause(): void;
  setSinkId(sinkId: string): Promise<void>;
}

/** The part of `navigator.mediaDevices` the health watch listens to. */
export interface DeviceEvents {
  addEventListener(type: 'devicechange', listener: () => void): void;
}

/** The globals that tell whether output-device selection exists. */
export interface OutputSelectionScope {
  AudioContext?: { prototype: object };
  HTMLMediaElement?: { prototype: object };
}

export interface AudioEngineOptions {
  /** Makes each new audio context; defaults to `new AudioContext()`. */
  createContext?: () => EngineAudioContext;
  /** Defaults to the system clock (`Date.now`, so a machine's sleep shows as a gap). */
  clock?: WallClock;
  /** Defaults to `navigator.mediaDevices`, when the platform has it. */
  mediaDevices?: DeviceEvents | null;
  /** Defaults to a new `<audio>` element. */
  createOutputElement?: () => OutputElement;
  /** Whether media elements can pick their output device; defaults to what the platform offers. */
  mediaElementsSelectOutput?: boolean;
  /**
   * Makes the master compressor of our own for a context (null where it cannot run); the
   * platform's compressor serves until it is ready. Defaults to the audio-thread processor.
   */
  loadCompressor?: (ctx: EngineAudioContext) => Promise<AudioNode> | null;
  /**
   * The earliest time, on the clock of the first context the engine makes, at which a sound
   * may start; defaults to 0. Some web views hold back the first sound of the first context
   * of their process, made a moment ago, and then drop what they held back: a cue fired that
   * early starts whole at this time instead.
   */
  earliestStartSeconds?: number;
  /** The same for every later context (a replacement); defaults to 0. */
  laterEarliestStartSeconds?: number;
}

export const systemClock: WallClock = {
  now: () => Date.now(),
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
};

export function hasSinkSelection(prototype: object | undefined): boolean {
  return prototype !== undefined && typeof (prototype as { setSinkId?: unknown }).setSinkId === 'function';
}
