import { fileExtension } from '../model/track-identity';

const AUDIO_TYPES: ReadonlyMap<string, string> = new Map([
  ['.mp3', 'audio/mpeg'],
  ['.wav', 'audio/wav'],
  ['.m4a', 'audio/mp4'],
  ['.aac', 'audio/aac'],
  ['.ogg', 'audio/ogg'],
  ['.flac', 'audio/flac'],
  ['.aif', 'audio/aiff'],
  ['.aiff', 'audio/aiff'],
]);

/** The media type of an audio file by its extension; anything else is plain bytes. */
export function mimeTypeFor(fileName: string): string {
  return AUDIO_TYPES.get(fileExtension(fileName)) ?? 'application/octet-stream';
}
