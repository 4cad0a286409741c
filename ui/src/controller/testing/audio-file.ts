/**
 * An audio file of `bytes` bytes, its name spelled out in them so that two files differ: the
 * recording engine decodes it as one second per 1000 bytes; content beginning "not audio" fails.
 */
export function audioFile(name: string, bytes = 1000, content?: string): File {
  return new File([content ?? name.padEnd(bytes, '.').slice(0, bytes)], name, { type: 'audio/wav' });
}
