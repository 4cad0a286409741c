/** One audio file of the example project: the name the library shows and its bytes. */
export interface ExampleAsset {
  name: string;
  bytes: Uint8Array;
}
