import { AppError } from '../model/app-error';
import { CRC32_START, crc32, crc32Finish, crc32Update } from './crc32';
import { packDosDateTime } from './dos-date-time';
import type { ZipEntry } from './zip-entry';

const LOCAL_HEADER_SIGNATURE = 0x04034b50;
const CENTRAL_HEADER_SIGNATURE = 0x02014b50;
const END_RECORD_SIGNATURE = 0x06054b50;

const LOCAL_HEADER_SIZE = 30;
const CENTRAL_HEADER_SIZE = 46;
const END_RECORD_SIZE = 22;

const VERSION = 20;
const UTF8_NAMES_FLAG = 0x0800;
const METHOD_STORED = 0;
const METHOD_DEFLATE = 8;

// Without ZIP64 the counts and name lengths are 16-bit fields, sizes and offsets 32-bit.
const MAX_ENTRIES = 0xffff;
const MAX_NAME_BYTES = 0xffff;
const MAX_32 = 0xffffffff;

const utf8 = new TextEncoder();

/**
 * A small ZIP writer and reader: writes stored entries only, reads stored and
 * DEFLATE entries. Knows nothing of what the entries mean.
 */
export class ZipArchive {
  /**
   * The archive's bytes for the entries, in the given order, all stamped with the local
   * time of `options.date` (the moment of the call when left out). Refuses with a
   * RangeError what the format's fields cannot hold rather than write a damaged archive.
   */
  build(entries: readonly ZipEntry[], options: { date?: Date } = {}): Uint8Array {
    const plan = planArchive(entries);
    const stamp = packDosDateTime(options.date ?? new Date());
    // The final size is known, so each entry's data is copied once, straight into place.
    const out = new Uint8Array(plan.size);
    const crcs = entries.map((entry, i) => {
      out.set(entry.data, plan.dataOffsets[i]);
      return crc32(entry.data);
    });
    writeHeaders(out, plan, crcs, stamp);
    return out;
  }

  /**
   * The same bytes as `build`, made a slice at a time with the page's other work let in
   * between slices: the CRC and the copy of a 500 MB export would hold the page for seconds.
   * The entries' data must not change until it settles.
   */
  async buildInSteps(entries: readonly ZipEntry[], options: { date?: Date } = {}): Promise<Uint8Array> {
    const plan = planArchive(entries);
    const stamp = packDosDateTime(options.date ?? new Date());
    const out = new Uint8Array(plan.size);
    const crcs: number[] = [];
    const pacer = new Pacer();
    for (let i = 0; i < entries.length; i++) {
      const data = entries[i].data;
      const at = plan.dataOffsets[i];
      let crc = CRC32_START;
      for (let from = 0; from < data.length; from += BUILD_SLICE_BYTES) {
        const slice = data.subarray(from, from + BUILD_SLICE_BYTES);
        crc = crc32Update(crc, slice);
        out.set(slice, at + from);
        await pacer.breathe();
      }
      crcs.push(crc32Finish(crc));
    }
    writeHeaders(out, plan, crcs, stamp);
    return out;
  }

  /**
   * The entries of an archive in central-directory order. Fails with an AppError
   * ("zip.noEocd", "zip.corrupted", "zip.unsupportedCompression"), with a RangeError
   * when a header lies outside the bytes, or with the decompression stream's error.
   * Never needs much more memory than the archive's declared sizes: entries whose bytes
   * overlap, and an entry that inflates past its declared size, are "zip.corrupted";
   * stored entries are views of `bytes`, not copies.
   */
  async read(bytes: Uint8Array): Promise<ZipEntry[]> {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const end = findEndRecord(bytes, view);
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    const names = new TextDecoder('utf-8');
    const located: LocatedEntry[] = [];

    for (let i = 0; i < count; i++) {
      if (view.getUint32(at, true) !== CENTRAL_HEADER_SIGNATURE) throw new AppError('zip.corrupted');
      const method = view.getUint16(at + 10, true);
      const compressedSize = view.getUint32(at + 20, true);
      const declaredSize = view.getUint32(at + 24, true);
      const nameLength = view.getUint16(at + 28, true);
      const extraLength = view.getUint16(at + 30, true);
      const commentLength = view.getUint16(at + 32, true);
      const localOffset = view.getUint32(at + 42, true);
      const nameStart = at + CENTRAL_HEADER_SIZE;
      if (nameStart + nameLength > bytes.length) {
        throw new RangeError(`ZIP entry name at byte ${nameStart} runs past the end of the archive`);
      }
      const name = names.decode(bytes.subarray(nameStart, nameStart + nameLength));
      if (method !== METHOD_STORED && method !== METHOD_DEFLATE) {
        throw new AppError('zip.unsupportedCompression', { name });
      }

      const localNameLength = view.getUint16(localOffset + 26, true);
      const localExtraLength = view.getUint16(localOffset + 28, true);
      const dataStart = localOffset + LOCAL_HEADER_SIZE + localNameLength + localExtraLength;
      // A size running past the end gives what is there; the caller judges the content.
      const dataEnd = Math.min(dataStart + compressedSize, bytes.length);
      located.push({ name, method, declaredSize, localOffset, dataStart: Math.min(dataStart, dataEnd), dataEnd });

      at = nameStart + nameLength + extraLength + commentLength;
    }
    refuseOverlaps(located);

    const entries: ZipEntry[] = [];
    for (const entry of located) {
      const stored = bytes.subarray(entry.dataStart, entry.dataEnd);
      const data = entry.method === METHOD_DEFLATE ? await inflateRaw(stored, entry.declaredSize) : stored;
      entries.push({ name: entry.name, data });
    }
    return entries;
  }
}

// About a millisecond of CRC and copy; the pacer lets the page in every few of them.
const BUILD_SLICE_BYTES = 1 << 20;
// Longer than a frame's share would make key presses wait; shorter spends the time yielding.
const STEP_BUDGET_MS = 8;

/** Where everything of an archive goes, worked out and checked before any byte is written. */
interface ArchivePlan {
  entries: readonly ZipEntry[];
  names: Uint8Array[];
  offsets: number[];
  dataOffsets: number[];
  directoryOffset: number;
  directorySize: number;
  size: number;
}

function planArchive(entries: readonly ZipEntry[]): ArchivePlan {
  if (entries.length > MAX_ENTRIES) {
    throw new RangeError(`A ZIP archive holds at most ${MAX_ENTRIES} entries; ${entries.length} were given`);
  }
  const names = entries.map((entry) => utf8.encode(entry.name));

  // Every limit is checked before any byte is written or any CRC computed.
  let offset = 0;
  let directorySize = 0;
  const offsets: number[] = [];
  const dataOffsets: number[] = [];
  for (let i = 0; i < entries.length; i++) {
    const nameBytes = names[i].length;
    const size = entries[i].data.length;
    if (nameBytes > MAX_NAME_BYTES) {
      throw new RangeError(
        `ZIP entry name is ${nameBytes} bytes long, over the limit of ${MAX_NAME_BYTES}: "${entries[i].name.slice(0, 60)}…"`,
      );
    }
    if (size > MAX_32) {
      throw new RangeError(`ZIP entry "${entries[i].name}" is ${size} bytes, 4 GiB or more`);
    }
    if (offset > MAX_32) {
      throw new RangeError(`ZIP entry "${entries[i].name}" would start at byte ${offset}, 4 GiB or more into the archive`);
    }
    offsets.push(offset);
    dataOffsets.push(offset + LOCAL_HEADER_SIZE + nameBytes);
    offset += LOCAL_HEADER_SIZE + nameBytes + size;
    directorySize += CENTRAL_HEADER_SIZE + nameBytes;
  }
  const directoryOffset = offset;
  if (directoryOffset > MAX_32) {
    throw new RangeError(`ZIP central directory would start at byte ${directoryOffset}, 4 GiB or more into the archive`);
  }
  if (directorySize > MAX_32) {
    throw new RangeError(`ZIP central directory would be ${directorySize} bytes, 4 GiB or more`);
  }
  return { entries, names, offsets, dataOffsets, directoryOffset, directorySize, size: directoryOffset + directorySize + END_RECORD_SIZE };
}

/** Everything of the archive but the entries' data, which is already in place. */
function writeHeaders(out: Uint8Array, plan: ArchivePlan, crcs: readonly number[], { time, date }: { time: number; date: number }): void {
  const view = new DataView(out.buffer, out.byteOffset, out.byteLength);
  const { entries, names, offsets } = plan;
  for (let i = 0; i < entries.length; i++) {
    const size = entries[i].data.length;
    const name = names[i];
    const at = offsets[i];
    view.setUint32(at, LOCAL_HEADER_SIGNATURE, true);
    view.setUint16(at + 4, VERSION, true);
    view.setUint16(at + 6, UTF8_NAMES_FLAG, true);
    view.setUint16(at + 8, METHOD_STORED, true);
    view.setUint16(at + 10, time, true);
    view.setUint16(at + 12, date, true);
    view.setUint32(at + 14, crcs[i], true);
    view.setUint32(at + 18, size, true);
    view.setUint32(at + 22, size, true);
    view.setUint16(at + 26, name.length, true);
    view.setUint16(at + 28, 0, true);
    out.set(name, at + LOCAL_HEADER_SIZE);
  }

  let at = plan.directoryOffset;
  for (let i = 0; i < entries.length; i++) {
    const name = names[i];
    const size = entries[i].data.length;
    view.setUint32(at, CENTRAL_HEADER_SIGNATURE, true);
    view.setUint16(at + 4, VERSION, true);
    view.setUint16(at + 6, VERSION, true);
    view.setUint16(at + 8, UTF8_NAMES_FLAG, true);
    view.setUint16(at + 10, METHOD_STORED, true);
    view.setUint16(at + 12, time, true);
    view.setUint16(at + 14, date, true);
    view.setUint32(at + 16, crcs[i], true);
    view.setUint32(at + 20, size, true);
    view.setUint32(at + 24, size, true);
    view.setUint16(at + 28, name.length, true);
    // Extra length, comment length, disk, internal and external attributes stay 0.
    view.setUint32(at + 42, offsets[i], true);
    out.set(name, at + CENTRAL_HEADER_SIZE);
    at += CENTRAL_HEADER_SIZE + name.length;
  }

  view.setUint32(at, END_RECORD_SIGNATURE, true);
  view.setUint16(at + 8, entries.length, true);
  view.setUint16(at + 10, entries.length, true);
  view.setUint32(at + 12, plan.directorySize, true);
  view.setUint32(at + 16, plan.directoryOffset, true);
}

/** Lets the page's events and timers in once a step has run for its budget. */
class Pacer {
  private since = performance.now();

  async breathe(): Promise<void> {
    if (performance.now() - this.since < STEP_BUDGET_MS) return;
    await nextTask();
    this.since = performance.now();
  }
}

// A message, unlike a nested zero timer, is not held back to 4 ms, nor faked by test clocks.
function nextTask(): Promise<void> {
  if (typeof MessageChannel !== 'function') return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

interface LocatedEntry {
  name: string;
  method: number;
  declaredSize: number;
  localOffset: number;
  dataStart: number;
  dataEnd: number;
}

/**
 * Each entry owns its local header and data; two entries sharing bytes is how one small
 * archive claims to hold the same megabyte tens of thousands of times.
 */
function refuseOverlaps(located: readonly LocatedEntry[]): void {
  const spans = located.map((entry) => [entry.localOffset, Math.max(entry.dataEnd, entry.localOffset + LOCAL_HEADER_SIZE)]);
  spans.sort((a, b) => a[0] - b[0]);
  for (let i = 1; i < spans.length; i++) {
    if (spans[i][0] < spans[i - 1][1]) throw new AppError('zip.corrupted');
  }
}

/** Scans back from the last possible place, so a trailing comment of any length is passed over. */
function findEndRecord(bytes: Uint8Array, view: DataView): number {
  for (let at = bytes.length - END_RECORD_SIZE; at >= 0; at--) {
    // The first byte check keeps a scan through a large non-ZIP file cheap.
    if (bytes[at] === 0x50 && view.getUint32(at, true) === END_RECORD_SIGNATURE) return at;
  }
  throw new AppError('zip.noEocd');
}

// The stream inflates each written chunk whole before it looks at its reader, and DEFLATE
// expands at most about 1,032 times, so feeding small slices bounds what one step makes.
const INFLATE_SLICE_BYTES = 16 * 1024;

/** Inflates raw DEFLATE data, refusing it as damaged as soon as it passes `declaredSize`. */
async function inflateRaw(compressed: Uint8Array, declaredSize: number): Promise<Uint8Array> {
  let fed = 0;
  const source = new ReadableStream<Uint8Array<ArrayBuffer>>(
    {
      pull(controller) {
        if (fed >= compressed.length) {
          controller.close();
          return;
        }
        const next = Math.min(fed + INFLATE_SLICE_BYTES, compressed.length);
        controller.enqueue(compressed.subarray(fed, next) as Uint8Array<ArrayBuffer>);
        fed = next;
      },
    },
    { highWaterMark: 0 },
  );
  const reader = source.pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > declaredSize) {
      reader.cancel().catch(() => {});
      throw new AppError('zip.corrupted');
    }
    chunks.push(value);
  }
  const only = chunks.length === 1 ? chunks[0] : undefined;
  if (only && only.byteOffset === 0 && only.byteLength === only.buffer.byteLength) return only;
  const joined = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    joined.set(chunk, offset);
    offset += chunk.length;
  }
  return joined;
}
