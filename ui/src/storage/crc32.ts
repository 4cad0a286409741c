const POLYNOMIAL = 0xedb88320;

// Built once at load: every archive written or checked in a run shares it.
const TABLE = (() => {
  const table = new Int32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? POLYNOMIAL ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  return table;
})();

/** The CRC-32 of ZIP (reflected, polynomial 0xEDB88320), as an unsigned 32-bit value. */
export function crc32(bytes: Uint8Array): number {
  let crc = -1;
  const length = bytes.length;
  for (let i = 0; i < length; i++) crc = TABLE[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ -1) >>> 0;
}
