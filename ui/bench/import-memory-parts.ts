// The parts of the real read path of a project file, bundled for the import-memory bench:
// the desktop project store over a folder on disk, the project file service and its ZIP reader.
import { UseCaseFactory } from '../src/model/use-case-factory';
import { AudioCache } from '../src/storage/audio-cache';
import { DesktopProjectStore } from '../src/storage/desktop-project-store';
import { ProjectFileStore } from '../src/storage/project-file-store';
import { DiskDesktopPlatform } from '../src/storage/testing/disk-desktop-platform';
import { RecordingLogger } from '../src/storage/testing/recording-logger';
import { ZipArchive } from '../src/storage/zip-archive';

export function readPath(root: string): { store: DesktopProjectStore; files: ProjectFileStore } {
  const logger = new RecordingLogger();
  const platform = new DiskDesktopPlatform(root);
  return {
    store: new DesktopProjectStore({ logger, audioCache: new AudioCache({ logger, fs: platform }), platform }),
    files: new ProjectFileStore({ logger, zip: new ZipArchive(), codec: new UseCaseFactory().projectCodec() }),
  };
}
