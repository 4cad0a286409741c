import type { AudioEngine } from '../audio/audio-engine';
import type { ProjectFileStore } from '../storage/project-file-store';
import type { ProjectMetaStore } from '../storage/project-meta-store';
import type { TimelineStore } from '../storage/timeline-store';
import type { TrackImportService } from '../storage/track-import-service';
import type { TrackSettingsStore } from '../storage/track-settings-store';
import type { DesktopProjectStore } from '../controller/services';
import type { NewsletterClient } from '../newsletter/newsletter-client';
import type { Logger } from './logger';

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
  /** Only where a sign-up service is configured; null means no newsletter at all. */
  createNewsletter(): NewsletterClient | null;
  isIOS(): boolean;
}
