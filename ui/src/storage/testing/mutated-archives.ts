// Test support: deterministic damage to archives, for the reader's and the import's fuzz tests.

/** A small seeded generator (mulberry32): the same seed gives the same mutants on every run. */
function randomSource(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const SIGNATURES = [0x04034b50, 0x02014b50, 0x06054b50];

/** Where the interesting numbers live: every header's fields, found by their signatures. */
function fieldPositions(bytes: Uint8Array): number[] {
  const positions: number[] = [];
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 0; at + 4 <= bytes.length; at++) {
    const value = view.getUint32(at, true);
    const fields =
      value === 0x04034b50 ? [4, 6, 8, 14, 18, 22, 26, 28]
      : value === 0x02014b50 ? [8, 10, 20, 24, 28, 30, 32, 42]
      : value === 0x06054b50 ? [8, 10, 12, 16, 20]
      : [];
    for (const field of fields) positions.push(at + field);
  }
  return positions;
}

/**
 * `count` damaged copies of the seed archives: flipped bytes, header fields set to
 * edge values, truncation, junk, spliced or dropped runs, stray signatures.
 */
export function* mutatedArchives(seeds: readonly Uint8Array[], count: number, seed: number): Generator<Uint8Array> {
  const random = randomSource(seed);
  const pick = <T>(items: readonly T[]): T => items[Math.floor(random() * items.length)];
  const int = (below: number) => Math.floor(random() * below);
  const fields = seeds.map(fieldPositions);

  for (let n = 0; n < count; n++) {
    const index = int(seeds.length);
    let bytes = seeds[index].slice();
    const rounds = 1 + int(3);
    for (let round = 0; round < rounds; round++) {
      const view = new DataView(bytes.buffer);
      const kind = int(7);
      if (kind === 0 && bytes.length > 0) {
        for (let flips = 1 + int(8); flips > 0; flips--) bytes[int(bytes.length)] ^= 1 << int(8);
      } else if (kind === 1 || kind === 2) {
        const positions = fields[index].filter((at) => at + 4 <= bytes.length);
        if (positions.length === 0) continue;
        const at = pick(positions);
        const edge = pick([0, 1, 2, 7, 8, 12, 22, 46, 0xff, 0xffff, 0xfffe, 0xffffffff, bytes.length, bytes.length - 22, int(0x100000000)]);
        if (kind === 1) view.setUint16(at, edge & 0xffff, true);
        else view.setUint32(at, edge >>> 0, true);
      } else if (kind === 3) {
        bytes = bytes.slice(0, int(bytes.length + 1));
      } else if (kind === 4) {
        const junk = Uint8Array.from({ length: 1 + int(64) }, () => int(256));
        const grown = new Uint8Array(bytes.length + junk.length);
        grown.set(bytes);
        grown.set(junk, bytes.length);
        bytes = grown;
      } else if (kind === 5 && bytes.length > 1) {
        const from = int(bytes.length);
        const to = Math.min(bytes.length, from + 1 + int(40));
        const kept = new Uint8Array(bytes.length - (to - from));
        kept.set(bytes.subarray(0, from));
        kept.set(bytes.subarray(to), from);
        bytes = kept;
      } else if (bytes.length >= 4) {
        view.setUint32(int(bytes.length - 3), pick(SIGNATURES), true);
      }
    }
    yield bytes;
  }
}
