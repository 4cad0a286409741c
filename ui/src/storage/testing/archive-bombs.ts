// Hostile archives, made small: each claims far more memory than its own bytes hold.
import { ZipArchive } from '../zip-archive';

const MiB = 1024 * 1024;

const setU16 = (bytes: Uint8Array, at: number, value: number) =>
  new DataView(bytes.buffer, bytes.byteOffset).setUint16(at, value, true);
const setU32 = (bytes: Uint8Array, at: number, value: number) =>
  new DataView(bytes.buffer, bytes.byteOffset).setUint32(at, value, true);

/** One 1 MiB stored entry and `records` directory records that all point at it. */
export function overlappingArchive(records = 0xffff): Uint8Array {
  const single = new ZipArchive().build([{ name: 'a.wav', data: new Uint8Array(MiB).fill(7) }]);
  const directoryAt = single.length - 22 - (46 + 5);
  const record = single.subarray(directoryAt, single.length - 22);
  const bytes = new Uint8Array(directoryAt + records * record.length + 22);
  bytes.set(single.subarray(0, directoryAt));
  for (let i = 0; i < records; i++) bytes.set(record, directoryAt + i * record.length);
  const end = bytes.length - 22;
  bytes.set(single.subarray(single.length - 22), end);
  setU16(bytes, end + 8, records);
  setU16(bytes, end + 10, records);
  setU32(bytes, end + 12, records * record.length);
  return bytes;
}

/**
 * Raw DEFLATE data of `mebibytes` MiB of zeros, a few hundred bytes a MiB: one compressed
 * MiB, ended by a sync flush (non-final, byte-aligned, matching only zeros), repeated, then
 * an empty final block. `compressMiB` deflates one MiB of zeros with a sync flush.
 */
export function zeroBombStream(mebibytes: number, compressMiB: (zeros: Uint8Array) => Uint8Array): Uint8Array {
  const piece = compressMiB(new Uint8Array(MiB));
  const finalBlock = [0x03, 0x00]; // BFINAL 1, fixed codes, end of block
  const out = new Uint8Array(piece.length * mebibytes + finalBlock.length);
  for (let i = 0; i < mebibytes; i++) out.set(piece, i * piece.length);
  out.set(finalBlock, piece.length * mebibytes);
  return out;
}

/** A one-entry archive whose entry is `deflated` with method 8, declaring `declaredSize` bytes inflated. */
export function deflatedEntryArchive(name: string, deflated: Uint8Array, declaredSize: number): Uint8Array {
  const bytes = new ZipArchive().build([{ name, data: deflated }]);
  const directoryAt = bytes.length - 22 - (46 + new TextEncoder().encode(name).length);
  setU16(bytes, 8, 8);
  setU32(bytes, 22, declaredSize);
  setU16(bytes, directoryAt + 10, 8);
  setU32(bytes, directoryAt + 24, declaredSize);
  return bytes;
}
