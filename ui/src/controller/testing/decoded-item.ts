import type { LibraryItem } from '../library-item';
import { fakeAudioBuffer } from './fake-audio-buffer';

/** A decoded library item of `seconds` seconds (at 1 kHz, so buffers stay small); null: still decoding. */
export function decodedItem(name: string, seconds: number | null = 10): LibraryItem {
  const buffer = seconds === null ? null : fakeAudioBuffer(new Float32Array(seconds * 1000), 1000);
  return {
    key: `lib_${name}.wav_${name.length}`,
    blob: new File([name], `${name}.wav`),
    url: `blob:${name}`,
    name,
    size: name.length,
    duration: seconds,
    buffer,
    peaks: null,
    status: buffer ? 'ready' : 'decoding',
    decodePromise: buffer ? Promise.resolve(buffer) : new Promise(() => {}),
  };
}
