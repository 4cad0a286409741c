import { AUDIO_FILE_PATTERN } from './audio-file-pattern';

export { AUDIO_FILE_PATTERN };

const EXTENSION = /\.[a-z0-9]+$/i;
const UNSAFE_RUN = /[\\/:*?"<>|]+/g;

/** The extension for file names, cache files and media types: ".xyz" lower-cased, else ".bin". */
export function fileExtension(fileName?: string | null): string {
  const name = typeof fileName === 'string' ? fileName : '';
  const found = EXTENSION.exec(name);
  return found ? found[0].toLowerCase() : '.bin';
}

/** A text made safe as one segment of a file name on any file system we write to. */
export function sanitizeFileNameSegment(text?: string | null): string {
  const value = typeof text === 'string' ? text : '';
  return value.replace(UNSAFE_RUN, '_').trim();
}

/**
 * The rules that tie a track to its file. The key depends on name and size alone, so a
 * project opened again derives the same key from the stored name and the bytes read back.
 */
export class TrackIdentity {
  /** "lib_", the file's full name, "_", its size in bytes. */
  trackKey(fileName: string, sizeBytes: number): string {
    return `lib_${fileName}_${sizeBytes}`;
  }

  /** The name the library shows: one trailing audio extension removed. */
  baseNameFromFile(fileName: string): string {
    return fileName.replace(AUDIO_FILE_PATTERN, '');
  }

  fileExtension(fileName?: string | null): string {
    return fileExtension(fileName);
  }

  sanitizeFileNameSegment(text?: string | null): string {
    return sanitizeFileNameSegment(text);
  }

  isAudioFile(fileName: string): boolean {
    return AUDIO_FILE_PATTERN.test(fileName);
  }
}
