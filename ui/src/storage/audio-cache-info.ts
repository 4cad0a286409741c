/** The audio cache's folder and the summed size of the files directly in it. */
export interface AudioCacheInfo {
  path: string;
  totalBytes: number;
}
