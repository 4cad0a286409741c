/**
 * A track's file, kept as the bytes a project held, whose file object is made only when one is
 * asked for (a preview's URL, the browser's track store). Making one costs the web view a round
 * trip and a copy of the bytes: one per track of an opened show held its rows off screen. The
 * decodes and the export read the bytes themselves, each a copy of its own (a decode takes its
 * copy over), and the saves need only the name.
 */
export class DeferredFile {
  readonly name: string;
  readonly type: string;
  readonly size: number;
  /** The hash the desktop's audio cache holds these bytes under, when they were read from it. */
  readonly cacheHash: string | null;
  #bytes: Uint8Array | null;
  #file: File | null = null;

  constructor(bytes: Uint8Array, name: string, type: string, cacheHash: string | null = null) {
    this.#bytes = bytes;
    this.name = name;
    this.type = type;
    this.size = bytes.byteLength;
    this.cacheHash = cacheHash;
  }

  /** The file object, made on the first call; the bytes are then the file's alone. */
  file(): File {
    if (this.#file === null) {
      this.#file = new File([this.#bytes! as BlobPart], this.name, { type: this.type });
      this.#bytes = null;
    }
    return this.#file;
  }

  /** A copy of the bytes, as a file gives them. */
  async arrayBuffer(): Promise<ArrayBuffer> {
    return this.#bytes ? this.#bytes.slice().buffer : await this.#file!.arrayBuffer();
  }
}

/** A track's file as a file object, made now when it was deferred. */
export function fileOf(file: File | DeferredFile): File {
  return file instanceof DeferredFile ? file.file() : file;
}
