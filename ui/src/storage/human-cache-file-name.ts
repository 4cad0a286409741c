import { sanitizeFileNameSegment } from '../model/track-identity';

/**
 * The name a cached file is written under: the track's name made safe (or "audio"),
 * a blank, the hash's first 12 digits in brackets, and the extension.
 */
export function humanCacheFileName(displayName: string, hash: string, extension: string): string {
  const safe = sanitizeFileNameSegment(displayName) || 'audio';
  return `${safe} [${hash.slice(0, 12)}]${extension}`;
}
