/** One named block of bytes in an archive; the name uses "/" between folders. */
export interface ZipEntry {
  name: string;
  data: Uint8Array;
}
