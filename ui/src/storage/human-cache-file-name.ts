import { sanitizeFileNameSegment } from '../model/track-identity';

/** The most bytes a file name may take on the desktop's file systems. */
const NAME_LIMIT_BYTES = 255;
const encoder = new TextEncoder();

/** The longest start of `text` within `limit` UTF-8 bytes, never cutting a character. */
function cutToBytes(text: string, limit: number): string {
  if (encoder.encode(text).length <= limit) return text;
  let out = '';
  let used = 0;
  for (const character of text) {
    used += encoder.encode(character).length;
    if (used > limit) break;
    out += character;
  }
  return out.trimEnd();
}

/**
 * The name a cached file is written under: the track's name made safe (or "audio"),
 * a blank, the hash's first 12 digits in brackets, and the extension. A long track name
 * is cut so that the whole stays within a file name's 255 bytes.
 */
export function humanCacheFileName(displayName: string, hash: string, extension: string): string {
  const tail = ` [${hash.slice(0, 12)}]${extension}`;
  const safe = cutToBytes(sanitizeFileNameSegment(displayName), NAME_LIMIT_BYTES - encoder.encode(tail).length) || 'audio';
  return `${safe}${tail}`;
}
