// @vitest-environment node
import { readFileSync, writeFileSync } from 'node:fs';
import { constants, deflateRawSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { AppError } from '../model/app-error';
import { deflatedEntryArchive, overlappingArchive, zeroBombStream } from './testing/archive-bombs';
import { failureOf } from './testing/failure-of';
import { ZipArchive } from './zip-archive';

const MiB = 1024 * 1024;
const zip = new ZipArchive();
const text = (value: string) => new TextEncoder().encode(value);
const syncFlushed = (zeros: Uint8Array) => new Uint8Array(deflateRawSync(zeros, { finishFlush: constants.Z_SYNC_FLUSH }));

/** This process's peak resident memory since the last reset, in bytes (Linux). */
function peakResident(): number {
  const line = readFileSync('/proc/self/status', 'utf8').match(/^VmHWM:\s+(\d+) kB$/m);
  if (!line) throw new Error('no VmHWM in /proc/self/status');
  return Number(line[1]) * 1024;
}

/** How far this process's resident memory rose above its level at the start, at its peak during `run`. */
async function peakRise(run: () => Promise<unknown>): Promise<number> {
  writeFileSync('/proc/self/clear_refs', '5'); // resets the peak to what is resident now
  const before = peakResident();
  await run();
  return peakResident() - before;
}

describe('ZipArchive.read on archive bombs', () => {
  const stillReads = async () => {
    const good = zip.build([{ name: 'project.json', data: text('{"formatVersion":1}') }]);
    expect((await zip.read(good)).map((entry) => entry.name)).toEqual(['project.json']);
  };

  it.each([
    ['65,535 directory records over one 1 MiB entry (64 GiB of entries)', () => overlappingArchive(), 5 * MiB],
    [
      'a DEFLATE entry declaring 1 KiB that inflates to 400 MiB',
      () => deflatedEntryArchive('tracks/000.wav', zeroBombStream(400, syncFlushed), 1024),
      MiB,
    ],
  ])('refuses %s as corrupted, in a few MiB, and reads afterwards', async (_label, make, archiveBytes) => {
    const bytes = make();
    expect(bytes.length).toBeLessThan(archiveBytes);
    let failure: unknown;
    const rise = await peakRise(async () => {
      failure = await failureOf(zip.read(bytes));
    });
    expect(failure).toBeInstanceOf(AppError);
    expect(failure).toMatchObject({ code: 'zip.corrupted', params: {} });
    expect(rise).toBeLessThan(64 * MiB);
    await stillReads();
  });

  it('reads the same bomb whole when it declares its true size, and refuses it one byte short', async () => {
    const stream = zeroBombStream(3, syncFlushed);
    const [entry] = await zip.read(deflatedEntryArchive('z.bin', stream, 3 * MiB));
    expect(entry.data.length).toBe(3 * MiB);
    expect(entry.data.every((byte) => byte === 0)).toBe(true);
    const short = await failureOf(zip.read(deflatedEntryArchive('z.bin', stream, 3 * MiB - 1)));
    expect(short).toMatchObject({ code: 'zip.corrupted' });
  });

  it.each([
    ['two records naming one entry', (bytes: Uint8Array) => bytes],
    ['an entry whose data runs into the next entry', (bytes: Uint8Array) => bytes],
  ])('refuses %s', async (label) => {
    const bytes = zip.build([
      { name: 'a', data: text('first') },
      { name: 'b', data: text('second') },
    ]);
    const view = new DataView(bytes.buffer);
    const directory = view.getUint32(bytes.length - 22 + 16, true);
    const second = directory + 46 + 1;
    if (label.startsWith('two records')) view.setUint32(second + 42, 0, true);
    else view.setUint32(directory + 20, 'first'.length + 1, true);
    expect(await failureOf(zip.read(bytes))).toMatchObject({ code: 'zip.corrupted' });
  });

  it('gives stored entries as views of the archive, not copies', async () => {
    const bytes = zip.build([
      { name: 'a', data: text('first') },
      { name: 'b', data: new Uint8Array(MiB).fill(9) },
    ]);
    const entries = await zip.read(bytes);
    for (const entry of entries) expect(entry.data.buffer).toBe(bytes.buffer);
    expect(entries[1].data.byteOffset).toBe(30 + 1 + 'first'.length + 30 + 1);
  });
});
