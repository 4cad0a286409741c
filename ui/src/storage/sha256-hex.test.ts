import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { sha256Hex } from './sha256-hex';

describe('the audio cache\'s SHA-256', () => {
  it.each([0, 1, 55, 56, 63, 64, 65, 1000, 100_000])('matches Node\'s for %i bytes', async (length) => {
    const bytes = Uint8Array.from({ length }, (_, i) => (i * 31 + 7) & 0xff);
    expect(await sha256Hex(bytes)).toBe(createHash('sha256').update(bytes).digest('hex'));
  });
});
