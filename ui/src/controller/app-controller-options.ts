import type { AudioEngine } from '../audio/audio-engine';
import type { Logger } from '../logging/logger';
import type { Capabilities } from '../model/capabilities';
import type { PlaybackStore } from '../model/playback-store.svelte';
import type { UseCaseFactory } from '../model/use-case-factory';
import type { ProjectFileStore } from '../storage/project-file-store';
import type { ProjectMetaStore } from '../storage/project-meta-store';
import type { TimelineStore } from '../storage/timeline-store';
import type { TrackImportService } from '../storage/track-import-service';
import type { TrackSettingsStore } from '../storage/track-settings-store';
import type { OutputDevicePlatform, OutputMediaDevices } from './output-device-platform';
import type { DesktopProjectStore } from './services';

/** What the bootstrap hands the controller, once per run. */
export interface AppControllerOptions {
  engine: AudioEngine;
  /** Makes the silent engine a GO is rehearsed on; none, and there is no rehearsal. */
  rehearsalEngine?: () => AudioEngine | null;
  /** The browser kinds' stores; the desktop never calls them. */
  timelineStore: TimelineStore;
  trackSettingsStore: TrackSettingsStore;
  trackImportService: TrackImportService;
  projectFileStore: ProjectFileStore;
  projectMetaStore: ProjectMetaStore;
  isIOS: boolean;
  isDemo: boolean;
  capabilities: Capabilities;
  /** Put before the controller's local-storage key: "orvane.demo." in the web demo. */
  preferencePrefix?: string;
  /** Present only on the desktop; its presence is what selects the desktop paths. */
  desktopProjectStore?: DesktopProjectStore | null;
  /** The page comes back after the desktop's web process ended: it reopens the project it had open. */
  restartedAfterFault?: boolean;
  /** The output devices when not the web platform's: the desktop's sound server. */
  outputDevices?: OutputDevicePlatform | null;
  logger: Logger;
  useCases: UseCaseFactory;
  playbackStore: PlaybackStore;
  // The page's own parts, each the browser's unless given: a test gives its own instead.
  /** Makes the audio elements of the preview and of the duration probes: a new `<audio>`. */
  createAudioElement?: () => HTMLAudioElement;
  /** Resolves once every pending change is on screen: after the next frame, or 100 ms in a hidden window. */
  yieldForPaint?: () => Promise<void>;
  /** Where the output devices are listed and the permission asked when `outputDevices` is not given: `navigator.mediaDevices`. */
  mediaDevices?: () => OutputMediaDevices | null;
  /** Hands the operator the bytes as a download of that name. */
  offerDownload?: (bytes: Uint8Array, fileName: string) => void;
  /** The monotonic clock, in milliseconds: `performance.now()`. */
  now?: () => number;
}
