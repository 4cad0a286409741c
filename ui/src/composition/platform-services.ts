import type { AudioEngine } from '../audio/audio-engine';
import type { ProjectFileStore } from '../storage/project-file-store';
import type { ProjectMetaStore } from '../storage/project-meta-store';
import type { TimelineStore } from '../storage/timeline-store';
import type { TrackImportService } from '../storage/track-import-service';
import type { TrackSettingsStore } from '../storage/track-settings-store';
import type { OutputDevicePlatform } from '../controller/output-device-platform';
import type { DesktopProjectStore } from '../controller/services';
import type { UpdatesClient } from './updates-client';
import type { NewsletterClient } from '../newsletter/newsletter-client';
import type { Logger } from '../logging/logger';

/** What a composition root builds; the bootstrap calls each operation once. */
export interface PlatformServices {
  /** The root's one logger: the same object on every call. */
  createLogger(): Logger;
  createAudioEngine(): AudioEngine;
  createTimelineStore(): TimelineStore;
  createTrackSettingsStore(): TrackSettingsStore;
  createTrackImportService(): TrackImportService;
  createProjectFileStore(): ProjectFileStore;
  createProjectMetaStore(): ProjectMetaStore;
  /** Only inside the desktop shell; null in a browser. */
  createDesktopProjectStore(): DesktopProjectStore | null;
  /** The desktop's sound-server devices; null where the web platform's own serve. */
  createOutputDevicePlatform(): OutputDevicePlatform | null;
  /** Only inside the desktop shell; null means no updates section and no badge. */
  createUpdates(): UpdatesClient | null;
  /** Only where a sign-up service is configured; null means no newsletter at all. */
  createNewsletter(): NewsletterClient | null;
  isIOS(): boolean;
}
