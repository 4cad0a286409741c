import type { TrackIdentity } from '../model/track-identity';
import type { DeferredFile } from './file-bytes';
import { filterAudioFiles } from './filter-audio-files';
import type { ImportedTrack } from './imported-track';
import type { TrackImportService } from './track-import-service';

/** Takes files into the library and keeps nothing: the desktop caches audio elsewhere, the demo forgets it. */
export class DirectTrackImportService implements TrackImportService {
  constructor(private readonly identity: TrackIdentity) {}

  filterAudioFiles(files?: Iterable<File> | ArrayLike<File> | null): File[] {
    return filterAudioFiles(files);
  }

  async persist(file: File | DeferredFile): Promise<ImportedTrack> {
    return {
      key: this.identity.trackKey(file.name, file.size),
      name: this.identity.baseNameFromFile(file.name),
      size: file.size,
      blob: file,
    };
  }

  async loadPersisted(): Promise<ImportedTrack[]> {
    return [];
  }

  async clearAll(): Promise<void> {}
}
