// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { AppError } from '../model/app-error';
import { crc32 } from './crc32';
import { packDosDateTime } from './dos-date-time';
import { failureOf } from './testing/failure-of';
import { ZipArchive } from './zip-archive';
import type { ZipEntry } from './zip-entry';

const zip = new ZipArchive();
const text = (value: string) => new TextEncoder().encode(value);
const u16 = (bytes: Uint8Array, at: number) => new DataView(bytes.buffer, bytes.byteOffset).getUint16(at, true);
const u32 = (bytes: Uint8Array, at: number) => new DataView(bytes.buffer, bytes.byteOffset).getUint32(at, true);
const setU16 = (bytes: Uint8Array, at: number, value: number) =>
  new DataView(bytes.buffer, bytes.byteOffset).setUint16(at, value, true);
const setU32 = (bytes: Uint8Array, at: number, value: number) =>
  new DataView(bytes.buffer, bytes.byteOffset).setUint32(at, value, true);

/** An array that claims a length it does not hold: build must refuse before touching any byte. */
function claimedLength(length: number): Uint8Array {
  return Object.defineProperty(new Uint8Array(0), 'length', { value: length });
}

describe('crc32', () => {
  it.each([
    ['', 0],
    ['123456789', 0xcbf43926],
    ['The quick brown fox jumps over the lazy dog', 0x414fa339],
  ])('of %j is the standard check value', (input, expected) => {
    expect(crc32(text(input))).toBe(expected);
  });

  it('answers an unsigned value even when the top bit is set', () => {
    expect(crc32(new Uint8Array([0xff]))).toBe(0xff000000);
  });

  it('agrees with the bit-by-bit definition at every length and offset around the 8-byte steps', () => {
    const bitwise = (bytes: Uint8Array) => {
      let crc = 0xffffffff;
      for (const byte of bytes) {
        crc ^= byte;
        for (let k = 0; k < 8; k++) crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
      }
      return (crc ^ 0xffffffff) >>> 0;
    };
    const pool = new Uint8Array(64).map((_, i) => (i * 151 + 7) & 0xff);
    for (let offset = 0; offset < 8; offset++) {
      for (let length = 0; length <= 40; length++) {
        const view = pool.subarray(offset, offset + length);
        expect(crc32(view), `offset ${offset}, length ${length}`).toBe(bitwise(view));
      }
    }
  });
});

describe('packDosDateTime', () => {
  it.each([
    [new Date(1980, 0, 1, 0, 0, 0), 0, (0 << 9) | (1 << 5) | 1],
    [new Date(2024, 2, 9, 13, 45, 59), (13 << 11) | (45 << 5) | 29, (44 << 9) | (3 << 5) | 9],
    [new Date(2107, 11, 31, 23, 59, 58), (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31],
  ])('packs the local time of %s', (moment, time, date) => {
    expect(packDosDateTime(moment)).toEqual({ time, date });
  });
});

describe('ZipArchive.build', () => {
  const moment = new Date(2024, 2, 9, 13, 45, 59);

  it('gives the end record alone for no entries, and reading it gives no entries', async () => {
    const bytes = zip.build([], { date: moment });
    expect(Array.from(bytes)).toEqual([0x50, 0x4b, 0x05, 0x06, ...new Array(18).fill(0)]);
    expect(await zip.read(bytes)).toEqual([]);
  });

  it('writes the headers field by field: stored, UTF-8 flag, one time stamp, byte counts', () => {
    const name = 'tracks/Canção.mp3'; // 17 letters, 19 UTF-8 bytes
    const data = text('123456789');
    const bytes = zip.build([{ name, data }, { name: 'vazio', data: new Uint8Array(0) }], { date: moment });
    const { time, date } = packDosDateTime(moment);

    expect(u32(bytes, 0)).toBe(0x04034b50);
    expect([u16(bytes, 4), u16(bytes, 6), u16(bytes, 8), u16(bytes, 10), u16(bytes, 12)]).toEqual([20, 0x0800, 0, time, date]);
    expect([u32(bytes, 14), u32(bytes, 18), u32(bytes, 22)]).toEqual([0xcbf43926, 9, 9]);
    expect([u16(bytes, 26), u16(bytes, 28)]).toEqual([19, 0]);
    expect(new TextDecoder().decode(bytes.subarray(30, 49))).toBe(name);
    expect(bytes.subarray(49, 58)).toEqual(data);

    const second = 58;
    expect(u32(bytes, second)).toBe(0x04034b50);
    expect([u32(bytes, second + 14), u32(bytes, second + 18), u32(bytes, second + 22)]).toEqual([0, 0, 0]);

    const directory = second + 30 + 5;
    expect(u32(bytes, directory)).toBe(0x02014b50);
    expect([u16(bytes, directory + 4), u16(bytes, directory + 6), u16(bytes, directory + 8), u16(bytes, directory + 10)]).toEqual([
      20, 20, 0x0800, 0,
    ]);
    expect([u16(bytes, directory + 12), u16(bytes, directory + 14), u32(bytes, directory + 16)]).toEqual([time, date, 0xcbf43926]);
    expect([u32(bytes, directory + 20), u32(bytes, directory + 24), u16(bytes, directory + 28)]).toEqual([9, 9, 19]);
    expect(Array.from(bytes.subarray(directory + 30, directory + 42))).toEqual(new Array(12).fill(0));
    expect(u32(bytes, directory + 42)).toBe(0);
    const secondDirectory = directory + 46 + 19;
    expect(u32(bytes, secondDirectory + 42)).toBe(second);

    const end = bytes.length - 22;
    const directorySize = 46 + 19 + 46 + 5;
    expect(end).toBe(directory + directorySize);
    expect(u32(bytes, end)).toBe(0x06054b50);
    expect([u16(bytes, end + 4), u16(bytes, end + 6), u16(bytes, end + 8), u16(bytes, end + 10)]).toEqual([0, 0, 2, 2]);
    expect([u32(bytes, end + 12), u32(bytes, end + 16), u16(bytes, end + 20)]).toEqual([directorySize, directory, 0]);
  });

  it('stamps the moment of the call when no date is given', () => {
    const before = packDosDateTime(new Date());
    const bytes = zip.build([{ name: 'a', data: new Uint8Array(1) }]);
    const after = packDosDateTime(new Date());
    expect(u16(bytes, 12)).toBeGreaterThanOrEqual(before.date);
    expect(u16(bytes, 12)).toBeLessThanOrEqual(after.date);
    if (before.date === after.date) {
      expect(u16(bytes, 10)).toBeGreaterThanOrEqual(before.time);
      expect(u16(bytes, 10)).toBeLessThanOrEqual(after.time);
    }
  });

  it('reads back the same names and bytes in the same order, repeated names included', async () => {
    const entries: ZipEntry[] = [
      { name: 'project.json', data: text('{"app":"orvane"}') },
      { name: 'tracks/000.wav', data: Uint8Array.from({ length: 70_000 }, (_, i) => (i * 31) & 0xff) },
      { name: 'Ação e reação — 🎭.mp3', data: new Uint8Array(0) },
      { name: 'project.json', data: text('second') },
    ];
    const read = await zip.read(zip.build(entries));
    expect(read.map((entry) => entry.name)).toEqual(entries.map((entry) => entry.name));
    read.forEach((entry, i) => expect(entry.data).toEqual(entries[i].data));
  });

  it('accepts what the fields can hold: 65,535 entries and a 65,535-byte name', async () => {
    const many = Array.from({ length: 0xffff }, (_, i) => ({ name: String(i), data: new Uint8Array(0) }));
    const read = await zip.read(zip.build(many));
    expect(read).toHaveLength(0xffff);
    expect(read[0xfffe].name).toBe('65534');

    const longName = 'é'.repeat(32767) + 'a'; // 65,535 bytes
    expect((await zip.read(zip.build([{ name: longName, data: new Uint8Array(1) }])))[0].name).toBe(longName);
  });

  it.each([
    ['65,536 entries', () => Array.from({ length: 0x10000 }, () => ({ name: 'a', data: new Uint8Array(0) })), /at most 65535 entries/],
    ['a name of 65,536 bytes', () => [{ name: 'é'.repeat(32768), data: new Uint8Array(0) }], /name is 65536 bytes/],
    ['an entry of 4 GiB', () => [{ name: 'big', data: claimedLength(2 ** 32) }], /"big" is 4294967296 bytes/],
    [
      'an entry starting 4 GiB in',
      () => [
        { name: 'a', data: claimedLength(2 ** 32 - 1) },
        { name: 'b', data: new Uint8Array(1) },
      ],
      /"b" would start at byte 4294967326/,
    ],
    ['a central directory starting 4 GiB in', () => [{ name: 'a', data: claimedLength(2 ** 32 - 20) }], /central directory would start/],
  ])('refuses %s with a clear error', (_label, entries, message) => {
    expect(() => zip.build(entries())).toThrow(RangeError);
    expect(() => zip.build(entries())).toThrow(message);
  });
});

describe('ZipArchive.buildInSteps', () => {
  const date = new Date(2024, 4, 17, 21, 30, 44);
  // Lengths around the 1 MB slices, in entries that start at odd offsets.
  const patterned = (length: number, seed: number) => {
    const bytes = new Uint8Array(length);
    for (let i = 0; i < length; i++) bytes[i] = (i * 31 + seed) & 255;
    return bytes;
  };

  it.each([
    ['no entries', []],
    ['an empty entry and an accented name', [{ name: 'tracks/000.mp3', data: new Uint8Array(0) }, { name: 'Canção.wav', data: text('lá') }]],
    [
      'entries across and exactly on the slice size',
      [
        { name: 'project.json', data: text('{}') },
        { name: 'tracks/000.wav', data: patterned((1 << 20) - 1, 1) },
        { name: 'tracks/001.wav', data: patterned(1 << 20, 2) },
        { name: 'tracks/002.wav', data: patterned(3 * (1 << 20) + 7, 3) },
      ],
    ],
  ])('gives the same bytes as build for %s', async (_label, entries: ZipEntry[]) => {
    const stepped = await zip.buildInSteps(entries, { date });
    const whole = zip.build(entries, { date });
    // Compared as one block: an element-wise comparison of megabytes takes minutes.
    expect(Buffer.compare(stepped, whole)).toBe(0);
    expect(stepped.length).toBe(whole.length);
  });

  it('lets other work run while it builds a large archive, and refuses what build refuses', async () => {
    const entries = [{ name: 'tracks/000.wav', data: patterned(32 << 20, 5) }];
    let settled = false;
    let ranBefore = false;
    setTimeout(() => (ranBefore = !settled), 0);
    const built = await zip.buildInSteps(entries, { date });
    settled = true;
    expect(ranBefore).toBe(true);
    expect(crc32(built.subarray(30 + 14, 30 + 14 + (32 << 20)))).toBe(u32(built, 14));

    const tooMany = Array.from({ length: 0x10000 }, () => ({ name: 'a', data: new Uint8Array(0) }));
    await expect(zip.buildInSteps(tooMany)).rejects.toThrow(/at most 65535 entries/);
  });
});

describe('ZipArchive.read', () => {
  const sample = () =>
    zip.build([
      { name: 'first.txt', data: text('first') },
      { name: 'second.txt', data: text('second') },
    ]);
  const endOf = (bytes: Uint8Array) => bytes.length - 22;
  const directoryOf = (bytes: Uint8Array) => u32(bytes, endOf(bytes) + 16);

  it.each([
    ['bytes that are not a ZIP', text('ID3 not an archive at all, just some audio-like text '.repeat(20))],
    ['no bytes', new Uint8Array(0)],
    ['21 bytes of an end record', zip.build([]).subarray(0, 21)],
    ['a lone signature', new Uint8Array([0x50, 0x4b, 0x05, 0x06])],
  ])('fails with zip.noEocd for %s', async (_label, bytes) => {
    const error = await failureOf(zip.read(bytes));
    expect(error).toBeInstanceOf(AppError);
    expect(error).toMatchObject({ code: 'zip.noEocd', params: {} });
  });

  it('fails with zip.corrupted when the directory offset points at other bytes', async () => {
    const bytes = sample();
    setU32(bytes, endOf(bytes) + 16, 4);
    expect(await failureOf(zip.read(bytes))).toMatchObject({ name: 'AppError', code: 'zip.corrupted', params: {} });
  });

  it.each([
    ['a directory offset outside the data', (bytes: Uint8Array) => setU32(bytes, endOf(bytes) + 16, bytes.length + 100)],
    ['a local header offset outside the data', (bytes: Uint8Array) => setU32(bytes, directoryOf(bytes) + 42, 0xfffffff0)],
    ['a directory offset two bytes before the end', (bytes: Uint8Array) => setU32(bytes, endOf(bytes) + 16, bytes.length - 2)],
    ['a name running past the end', (bytes: Uint8Array) => setU16(bytes, directoryOf(bytes) + 28, 0xffff)],
  ])('fails with the bounds error, not an AppError, for %s', async (_label, damage) => {
    const bytes = sample();
    damage(bytes);
    const error = await failureOf(zip.read(bytes));
    expect(error).toBeInstanceOf(RangeError);
    expect(error).not.toBeInstanceOf(AppError);
  });

  it('fails with zip.unsupportedCompression naming the entry, even after good entries', async () => {
    const bytes = sample();
    const secondHeader = directoryOf(bytes) + 46 + 'first.txt'.length;
    setU16(bytes, secondHeader + 10, 12); // bzip2
    expect(await failureOf(zip.read(bytes))).toMatchObject({
      code: 'zip.unsupportedCompression',
      params: { name: 'second.txt' },
      message: 'zip.unsupportedCompression {"name":"second.txt"}',
    });
  });

  it('gives a stored entry whose size runs past the end the bytes up to the end', async () => {
    const bytes = zip.build([{ name: 'a', data: text('abc') }]);
    setU32(bytes, directoryOf(bytes) + 20, 0xffffffff);
    const [entry] = await zip.read(bytes);
    const rest = bytes.subarray(30 + 1); // data, then directory and end record
    expect(entry.data).toEqual(rest);
  });

  it('passes over an archive comment and reads the entries', async () => {
    const bytes = sample();
    const comment = text('made by hand; PK is not enough to fool the scan');
    const withComment = new Uint8Array(bytes.length + comment.length);
    withComment.set(bytes);
    withComment.set(comment, bytes.length);
    setU16(withComment, endOf(bytes) + 20, comment.length);
    expect((await zip.read(withComment)).map((entry) => entry.name)).toEqual(['first.txt', 'second.txt']);
  });

  it('finds the data after local extra fields that the directory does not repeat', async () => {
    const data = text('payload');
    const extra = new Uint8Array([0xfe, 0xca, 4, 0, 1, 2, 3, 4]);
    const plain = zip.build([{ name: 'x.bin', data }]);
    // Rebuild with 8 extra bytes in the local header only; the directory moves along.
    const local = new Uint8Array(30 + 5 + extra.length + data.length);
    local.set(plain.subarray(0, 35));
    setU16(local, 28, extra.length);
    local.set(extra, 35);
    local.set(data, 35 + extra.length);
    const tail = plain.slice(35 + data.length);
    const bytes = new Uint8Array(local.length + tail.length);
    bytes.set(local);
    bytes.set(tail, local.length);
    setU32(bytes, endOf(bytes) + 16, local.length);
    const [entry] = await zip.read(bytes);
    expect(entry).toEqual({ name: 'x.bin', data });
  });

  it('reads a DEFLATE entry and reports damaged DEFLATE data with the stream error', async () => {
    const original = text('a cue list, a cue list, a cue list: '.repeat(200));
    const compressed = new Uint8Array(
      await new Response(new Blob([original]).stream().pipeThrough(new CompressionStream('deflate-raw'))).arrayBuffer(),
    );
    const bytes = zip.build([{ name: 'packed.txt', data: compressed }]);
    setU16(bytes, 8, 8);
    setU16(bytes, directoryOf(bytes) + 10, 8);
    setU32(bytes, directoryOf(bytes) + 24, original.length);
    const [entry] = await zip.read(bytes);
    expect(entry.data).toEqual(original);

    bytes[30 + 'packed.txt'.length] = 0xff; // an invalid block type
    const error = await failureOf(zip.read(bytes));
    expect(error).toBeInstanceOf(Error);
    expect(error).not.toBeInstanceOf(AppError);
    expect(error).not.toBeInstanceOf(RangeError);
  });

  it('replaces invalid UTF-8 in a name and reads a name in a view over a larger buffer', async () => {
    const bytes = zip.build([{ name: 'ab', data: text('x') }]);
    bytes[30 + 1] = 0xff;
    bytes[directoryOf(bytes) + 46 + 1] = 0xff;
    const padded = new Uint8Array(bytes.length + 16);
    padded.set(bytes, 7);
    const [entry] = await zip.read(padded.subarray(7, 7 + bytes.length));
    expect(entry.name).toBe('a\ufffd');
  });
});
