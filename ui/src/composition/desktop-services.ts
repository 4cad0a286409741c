import { AudioEngine } from '../audio/audio-engine';
import type { UseCaseFactory } from '../model/use-case-factory';
import { ShellAudioOutput } from '../shell/shell-audio-output';
import { ShellDesktopPlatform } from '../shell/shell-desktop-platform';
import { AudioCache } from '../storage/audio-cache';
import { DesktopProjectStore } from '../storage/desktop-project-store';
import { DirectTrackImportService } from '../storage/direct-track-import-service';
import { LocalProjectMetaStore } from '../storage/local-project-meta-store';
import { LocalTimelineStore } from '../storage/local-timeline-store';
import { LocalTrackSettingsStore } from '../storage/local-track-settings-store';
import { ProjectFileStore } from '../storage/project-file-store';
import type { ProjectMetaStore } from '../storage/project-meta-store';
import type { TimelineStore } from '../storage/timeline-store';
import type { TrackImportService } from '../storage/track-import-service';
import type { TrackSettingsStore } from '../storage/track-settings-store';
import { ZipArchive } from '../storage/zip-archive';
import { PRODUCT_SITE_URL } from '../frame/build-settings';
import { UpdatesClient } from './updates-client';
import { NewsletterClient } from '../newsletter/newsletter-client';
import { FileLogger } from './file-logger';
import { isIOS } from './is-ios';
import type { Logger } from '../logging/logger';
import type { PlatformServices } from './platform-services';
import { SIGNUP_BASE_URL } from './signup-base-url';

/**
 * How long the first audio context of the web process takes before a sound started in it is
 * heard whole: WebKitGTK holds back its sound in the first second or so, then drops it. A
 * context made later in the same process sounds at once (bench/key-to-sound/context-order.sh),
 * so a replacement holds nothing back.
 */
const FIRST_CONTEXT_SETTLE_SECONDS = 2;

/**
 * The composition root inside the desktop shell. The logger and the audio cache are made
 * once, so every service reports into one log file and the store shares the one cache.
 * The browser-side stores are built but never called here: the project lives in its file.
 */
export class DesktopServices implements PlatformServices {
  readonly useCases: UseCaseFactory;
  logger: Logger | null = null;
  audioCache: AudioCache | null = null;
  audioOutput: ShellAudioOutput | null = null;
  readonly #platform: ShellDesktopPlatform;
  readonly #createAudioOutput: () => ShellAudioOutput;
  readonly #signupBaseUrl: string;

  constructor(
    useCases: UseCaseFactory,
    platform: ShellDesktopPlatform = new ShellDesktopPlatform(),
    createAudioOutput: () => ShellAudioOutput = () => new ShellAudioOutput(),
    signupBaseUrl = SIGNUP_BASE_URL,
  ) {
    this.useCases = useCases;
    this.#platform = platform;
    this.#createAudioOutput = createAudioOutput;
    this.#signupBaseUrl = signupBaseUrl;
  }

  /** WebKitGTK chooses no output device itself: the shell's sound server does, for the engine and the controller alike. */
  createOutputDevicePlatform(): ShellAudioOutput {
    this.audioOutput ??= this.#createAudioOutput();
    return this.audioOutput;
  }

  createLogger(): Logger {
    this.logger ??= new FileLogger(this.#platform);
    return this.logger;
  }

  createAudioCache(): AudioCache {
    this.audioCache ??= new AudioCache({ logger: this.createLogger(), fs: this.#platform });
    return this.audioCache;
  }

  createAudioEngine(): AudioEngine {
    const output = this.createOutputDevicePlatform();
    return new AudioEngine({
      createContext: () => output.route(new AudioContext()),
      mediaDevices: output,
      earliestStartSeconds: FIRST_CONTEXT_SETTLE_SECONDS,
    });
  }

  createTimelineStore(): TimelineStore {
    return new LocalTimelineStore();
  }

  createTrackSettingsStore(): TrackSettingsStore {
    return new LocalTrackSettingsStore();
  }

  createTrackImportService(): TrackImportService {
    return new DirectTrackImportService(this.useCases.trackIdentity());
  }

  createProjectFileStore(): ProjectFileStore {
    return new ProjectFileStore({ logger: this.createLogger(), zip: new ZipArchive(), codec: this.useCases.projectCodec() });
  }

  createProjectMetaStore(): ProjectMetaStore {
    return new LocalProjectMetaStore();
  }

  createDesktopProjectStore(): DesktopProjectStore {
    return new DesktopProjectStore({ logger: this.createLogger(), audioCache: this.createAudioCache(), platform: this.#platform });
  }

  createUpdates(): UpdatesClient {
    return new UpdatesClient(this.createLogger(), { baseUrl: PRODUCT_SITE_URL });
  }

  /** A build without a sign-up address has no newsletter, so nothing is ever sent. */
  createNewsletter(): NewsletterClient | null {
    return this.#signupBaseUrl ? new NewsletterClient({ apiBaseUrl: this.#signupBaseUrl, logger: this.createLogger() }) : null;
  }

  isIOS(): boolean {
    return isIOS();
  }
}
