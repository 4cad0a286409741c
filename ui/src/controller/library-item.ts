import type { DeferredFile } from '../storage/file-bytes';

/** One track of the library, in memory only; the screens follow every change of its fields. */
export interface LibraryItem {
  /** "lib_", the file's full name, "_", its size in bytes: the only link from a cue to its audio. */
  key: string;
  /** The imported file; its name is the full file name. A project's track keeps its bytes and makes the file object only when one is asked for. */
  blob: File | DeferredFile;
  /** An object URL of `blob`, made when first read and revoked when the library is cleared. */
  readonly url: string;
  /** The file name without its audio extension. */
  name: string;
  size: number;
  /** Seconds; null until the probe or the decode knows it. */
  duration: number | null;
  buffer: AudioBuffer | null;
  /** 240 waveform peaks, computed on first request. */
  peaks: number[] | null;
  status: 'decoding' | 'ready' | 'error';
  /** Settles with the decoded audio, or fails with the decode's error. */
  decodePromise: Promise<AudioBuffer>;
  /** Moves a decode still waiting for its slot ahead of the others: a start is waiting for it. */
  hurryDecode?: () => void;
  /** Desktop only: the SHA-256 under which the audio cache holds the bytes, once it does. */
  audioHash?: string;
  /** Desktop only: why the cache could not take the bytes; every save tries again while it is set. */
  cacheFailure?: unknown;
}
