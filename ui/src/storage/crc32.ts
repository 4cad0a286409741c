const POLYNOMIAL = 0xedb88320;

// Built once at load: every archive written or checked in a run shares them. TABLES[k][n]
// is the CRC of byte n followed by k zero bytes, so eight bytes fold in with eight lookups
// and no dependency between them (slicing by eight).
const TABLES = (() => {
  const tables = Array.from({ length: 8 }, () => new Int32Array(256));
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? POLYNOMIAL ^ (c >>> 1) : c >>> 1;
    tables[0][n] = c;
  }
  for (let n = 0; n < 256; n++) {
    for (let k = 1; k < 8; k++) tables[k][n] = tables[0][tables[k - 1][n] & 0xff] ^ (tables[k - 1][n] >>> 8);
  }
  return tables;
})();
const [T0, T1, T2, T3, T4, T5, T6, T7] = TABLES;

/** The CRC-32 of ZIP (reflected, polynomial 0xEDB88320), as an unsigned 32-bit value. */
export function crc32(bytes: Uint8Array): number {
  return crc32Finish(crc32Update(CRC32_START, bytes));
}

/** The register before any byte; feed it through crc32Update, piece after piece, then crc32Finish. */
export const CRC32_START = -1;

/** The register after `bytes` follow what `crc` was computed over, so a long block can be done in pieces. */
export function crc32Update(crc: number, bytes: Uint8Array): number {
  const length = bytes.length;
  const whole = length - (length % 8);
  let i = 0;
  for (; i < whole; i += 8) {
    const low = crc ^ (bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24));
    crc =
      T7[low & 0xff] ^
      T6[(low >>> 8) & 0xff] ^
      T5[(low >>> 16) & 0xff] ^
      T4[low >>> 24] ^
      T3[bytes[i + 4]] ^
      T2[bytes[i + 5]] ^
      T1[bytes[i + 6]] ^
      T0[bytes[i + 7]];
  }
  for (; i < length; i++) crc = T0[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return crc;
}

export function crc32Finish(crc: number): number {
  return (crc ^ -1) >>> 0;
}
