import type { TrackIdentity } from '../model/track-identity';
import { fileOf, type DeferredFile } from './file-bytes';
import { filterAudioFiles } from './filter-audio-files';
import type { ImportedTrack } from './imported-track';
import type { TrackBlobStore } from './track-blob-store';
import type { TrackImportService } from './track-import-service';

/** Takes files into the library and keeps them in IndexedDB, so a reload finds them again. */
export class BrowserTrackImportService implements TrackImportService {
  constructor(
    private readonly blobs: TrackBlobStore,
    private readonly identity: TrackIdentity,
  ) {}

  filterAudioFiles(files?: Iterable<File> | ArrayLike<File> | null): File[] {
    return filterAudioFiles(files);
  }

  /** Stored first: a file that could not be kept is not answered as imported. */
  async persist(deferred: File | DeferredFile): Promise<ImportedTrack> {
    // Kept in IndexedDB at once, so made at once.
    const file = fileOf(deferred);
    const key = this.identity.trackKey(file.name, file.size);
    await this.blobs.put({ key, name: file.name, size: file.size, blob: file });
    return { key, name: this.identity.baseNameFromFile(file.name), size: file.size, blob: file };
  }

  async loadPersisted(): Promise<ImportedTrack[]> {
    return (await this.blobs.getAll()).map((record) => ({
      key: record.key,
      name: this.identity.baseNameFromFile(record.name),
      size: record.size,
      // The library reads a track's full name from its file; a plain Blob gets it back here.
      blob: record.blob instanceof File ? record.blob : new File([record.blob], record.name, { type: record.blob.type }),
    }));
  }

  async clearAll(): Promise<void> {
    await this.blobs.clear();
  }
}
