// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { AppError } from '../model/app-error';
import { mutatedArchives } from './testing/mutated-archives';
import { ZipArchive } from './zip-archive';

const zip = new ZipArchive();
const text = (value: string) => new TextEncoder().encode(value);

async function deflateRaw(data: Uint8Array): Promise<Uint8Array> {
  const stream = new Blob([data as Uint8Array<ArrayBuffer>]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

/** An archive whose entries are all DEFLATE: stored bytes first, then the method fields set to 8. */
async function deflatedArchive(): Promise<Uint8Array> {
  const originals = [text('{"app":"orvane","formatVersion":1}'), text('RIFF'.repeat(300))];
  const entries = [
    { name: 'project.json', data: await deflateRaw(originals[0]) },
    { name: 'tracks/000.wav', data: await deflateRaw(originals[1]) },
  ];
  const bytes = zip.build(entries);
  const view = new DataView(bytes.buffer);
  let local = 0;
  let central = 0;
  for (let at = 0; at + 4 <= bytes.length; at++) {
    const signature = view.getUint32(at, true);
    if (signature === 0x04034b50) {
      view.setUint16(at + 8, 8, true);
      view.setUint32(at + 22, originals[local++].length, true);
    }
    if (signature === 0x02014b50) {
      view.setUint16(at + 10, 8, true);
      view.setUint32(at + 24, originals[central++].length, true);
    }
  }
  return bytes;
}

const ZIP_CODES = ['zip.noEocd', 'zip.corrupted', 'zip.unsupportedCompression'];

/** The reader's failures: its own codes, the bounds error, or the (Node) inflater's error. */
function isReaderFailure(error: unknown): boolean {
  if (error instanceof AppError) return ZIP_CODES.includes(error.code);
  if (error instanceof RangeError) return true;
  return error instanceof Error && /^Z_/.test(String((error as { code?: unknown }).code));
}

function withinOneSecond<T>(promise: Promise<T>): Promise<T> {
  return Promise.race([
    promise,
    new Promise<T>((_, reject) => setTimeout(() => reject(new Error('read did not settle within 1 s')), 1000)),
  ]);
}

describe('ZipArchive.read on damaged archives', () => {
  it('answers entries or one of its own failures for 3,000 mutants, and never hangs', async () => {
    const seeds = [
      zip.build([]),
      zip.build([
        { name: 'project.json', data: text('{"app":"orvane","formatVersion":1,"tracks":[]}') },
        { name: 'tracks/000.mp3', data: Uint8Array.from({ length: 300 }, (_, i) => i & 0xff) },
        { name: 'Canção.txt', data: new Uint8Array(0) },
      ]),
      await deflatedArchive(),
    ];
    const outcomes = { entries: 0, failures: 0 };
    let n = 0;
    for (const bytes of mutatedArchives(seeds, 3000, 20240611)) {
      n++;
      try {
        const entries = await withinOneSecond(zip.read(bytes));
        for (const entry of entries) {
          expect(typeof entry.name).toBe('string');
          expect(entry.data).toBeInstanceOf(Uint8Array);
        }
        outcomes.entries++;
      } catch (error) {
        if (!isReaderFailure(error)) throw new Error(`mutant ${n} failed with an unexpected error: ${String(error)}`, { cause: error });
        outcomes.failures++;
      }
    }
    // Both roads must be well travelled, or the mutants say little.
    expect(outcomes.entries).toBeGreaterThan(300);
    expect(outcomes.failures).toBeGreaterThan(300);
  });
});
