import { AudioEngine } from '../audio/audio-engine';
import type { UseCaseFactory } from '../model/use-case-factory';
import { BrowserTrackImportService } from '../storage/browser-track-import-service';
import { DirectTrackImportService } from '../storage/direct-track-import-service';
import { LocalProjectMetaStore } from '../storage/local-project-meta-store';
import { LocalTimelineStore } from '../storage/local-timeline-store';
import { LocalTrackSettingsStore } from '../storage/local-track-settings-store';
import { MemoryProjectMetaStore } from '../storage/memory-project-meta-store';
import { MemoryTimelineStore } from '../storage/memory-timeline-store';
import { MemoryTrackSettingsStore } from '../storage/memory-track-settings-store';
import { ProjectFileStore } from '../storage/project-file-store';
import type { ProjectMetaStore } from '../storage/project-meta-store';
import type { TimelineStore } from '../storage/timeline-store';
import { TrackBlobStore } from '../storage/track-blob-store';
import type { TrackImportService } from '../storage/track-import-service';
import type { TrackSettingsStore } from '../storage/track-settings-store';
import { ZipArchive } from '../storage/zip-archive';
import { isIOS } from './is-ios';
import type { Logger } from '../logging/logger';
import { MemoryLogger } from './memory-logger';
import type { PlatformServices } from './platform-services';

export interface BrowserServicesOptions {
  /** Keep everything in memory (the web demo); else local storage and IndexedDB. */
  volatile?: boolean;
}

/** The composition root of a plain browser: no desktop store, no files. */
export class BrowserServices implements PlatformServices {
  readonly useCases: UseCaseFactory;
  readonly options: { volatile: boolean };
  logger: Logger | null = null;

  constructor(useCases: UseCaseFactory, options: BrowserServicesOptions = {}) {
    this.useCases = useCases;
    this.options = { volatile: options.volatile ?? false };
  }

  createLogger(): Logger {
    this.logger ??= new MemoryLogger();
    return this.logger;
  }

  createAudioEngine(): AudioEngine {
    return new AudioEngine();
  }

  createTimelineStore(): TimelineStore {
    return this.options.volatile ? new MemoryTimelineStore() : new LocalTimelineStore();
  }

  createTrackSettingsStore(): TrackSettingsStore {
    return this.options.volatile ? new MemoryTrackSettingsStore() : new LocalTrackSettingsStore();
  }

  createTrackImportService(): TrackImportService {
    const identity = this.useCases.trackIdentity();
    return this.options.volatile
      ? new DirectTrackImportService(identity)
      : new BrowserTrackImportService(new TrackBlobStore(), identity);
  }

  createProjectFileStore(): ProjectFileStore {
    return new ProjectFileStore({ logger: this.createLogger(), zip: new ZipArchive(), codec: this.useCases.projectCodec() });
  }

  createProjectMetaStore(): ProjectMetaStore {
    return this.options.volatile ? new MemoryProjectMetaStore() : new LocalProjectMetaStore();
  }

  /** The browser's own output-device selection serves. */
  createOutputDevicePlatform(): null {
    return null;
  }

  createDesktopProjectStore(): null {
    return null;
  }

  createUpdates(): null {
    return null;
  }

  createNewsletter(): null {
    return null;
  }

  isIOS(): boolean {
    return isIOS();
  }
}
