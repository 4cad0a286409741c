/**
 * The bytes a file was made from, while they are still in memory. A track read out of a
 * project is decoded from them rather than read back from its file: reading a file back is
 * a round trip through the web view's blob store, which made the tracks of a show of
 * hundreds decode at a third of the speed. Taken once: the decode consumes its copy, and the
 * bytes can go.
 */
const known = new WeakMap<Blob, Uint8Array>();

export function fileFromBytes(bytes: Uint8Array, name: string, type: string): File {
  const file = new File([bytes as BlobPart], name, { type });
  known.set(file, bytes);
  return file;
}

/** A copy of the bytes `blob` was made from, when they are known, or else its bytes read back. */
export async function takeFileBytes(blob: Blob): Promise<ArrayBuffer> {
  const bytes = known.get(blob);
  if (!bytes) return await blob.arrayBuffer();
  known.delete(blob);
  return bytes.slice().buffer;
}
