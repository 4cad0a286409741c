import type { DeferredFile } from './file-bytes';
import type { ImportedTrack } from './imported-track';

/** Takes audio files into the library, and keeps them where the run-time kind can. */
export interface TrackImportService {
  /** The audio files among those given, in Brazilian-Portuguese name order. */
  filterAudioFiles(files?: Iterable<File> | ArrayLike<File> | null): File[];
  persist(file: File | DeferredFile): Promise<ImportedTrack>;
  loadPersisted(): Promise<ImportedTrack[]>;
  clearAll(): Promise<void>;
}
