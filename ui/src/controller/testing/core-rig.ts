import { vi } from 'vitest';
import type { AudioEngine } from '../../audio/audio-engine';
import { MemoryLogger } from '../../composition/memory-logger';
import { setLocale } from '../../i18n/locale-store.svelte';
import type { LogLine } from '../../logging/log-line';
import { PlaybackStore } from '../../model/playback-store.svelte';
import type { RuntimeKind } from '../../model/runtime-kind';
import { UseCaseFactory } from '../../model/use-case-factory';
import { DirectTrackImportService } from '../../storage/direct-track-import-service';
import { MemoryProjectMetaStore } from '../../storage/memory-project-meta-store';
import { MemoryTimelineStore } from '../../storage/memory-timeline-store';
import { MemoryTrackSettingsStore } from '../../storage/memory-track-settings-store';
import { ProjectFileStore } from '../../storage/project-file-store';
import type { TrackImportService } from '../../storage/track-import-service';
import { ZipArchive } from '../../storage/zip-archive';
import type { AppControllerOptions } from '../app-controller-options';
import { ControllerCore } from '../controller-core.svelte';
import { FakeAudioElement } from './fake-audio-element';
import { RecordingDesktopStore } from './recording-desktop-store';
import { RecordingEngine } from './recording-engine';

/** The core with its seams open: fake audio elements, a settable clock, a count of autosave arms. */
export class TestCore extends ControllerCore {
  static elements: FakeAudioElement[] = [];
  clock = 0;
  autosaveArms = 0;
  /** The protected steps as they ran; on the desktop shared with the store's own record of calls. */
  steps: string[] = [];
  /** When set, an open of a handed-over file lasts until it settles. */
  openFileGate: Promise<void> | null = null;

  protected override _createAudioElement(): HTMLAudioElement {
    const element = new FakeAudioElement();
    TestCore.elements.push(element);
    return element as unknown as HTMLAudioElement;
  }

  override _now(): number {
    return this.clock;
  }

  protected override _scheduleAutosave(): void {
    this.autosaveArms += 1;
  }

  protected override async _loadRecentProjects(): Promise<void> {
    this.steps.push('loadRecentProjects');
  }

  protected override async _loadDemoExample(): Promise<void> {
    this.steps.push('loadDemoExample');
  }

  override async openFilePath(path: string): Promise<void> {
    this.steps.push(`openFilePath ${path}`);
    if (this.openFileGate) await this.openFileGate;
    this.steps.push(`opened ${path}`);
  }
}

export interface RigOptions {
  kind?: RuntimeKind;
  trackImportService?: TrackImportService;
  preferencePrefix?: string;
}

/**
 * One controller core over the real show-model services, the real project file service,
 * the memory stores and logger, with the recording engine and (on the desktop) the
 * recording desktop store in place of what needs a sound card or the shell.
 */
export function makeRig({ kind = 'demo', trackImportService, preferencePrefix }: RigOptions = {}) {
  // The memory logger mirrors every entry on the console; keep the test output readable.
  for (const channel of ['log', 'warn', 'error'] as const) vi.spyOn(console, channel).mockImplementation(() => {});
  TestCore.elements = [];
  // Texts are asserted in Brazilian Portuguese, whatever language the test machine reports.
  setLocale('pt-BR');
  const useCases = new UseCaseFactory();
  const engine = new RecordingEngine();
  const logger = new MemoryLogger();
  const desktop = kind === 'desktop' ? new RecordingDesktopStore() : undefined;
  const timelineStore = new MemoryTimelineStore();
  const trackSettingsStore = new MemoryTrackSettingsStore();
  const projectMetaStore = new MemoryProjectMetaStore();
  const options: AppControllerOptions = {
    engine: engine as unknown as AudioEngine,
    timelineStore,
    trackSettingsStore,
    trackImportService: trackImportService ?? new DirectTrackImportService(useCases.trackIdentity()),
    projectFileStore: new ProjectFileStore({ logger, zip: new ZipArchive(), codec: useCases.projectCodec() }),
    projectMetaStore,
    isIOS: false,
    isDemo: kind === 'demo',
    capabilities: useCases.capabilityPolicy().capabilitiesFor(kind),
    preferencePrefix: preferencePrefix ?? (kind === 'demo' ? 'orvane.demo.' : ''),
    desktopProjectStore: desktop,
    logger,
    useCases,
    playbackStore: new PlaybackStore(),
  };
  const core = new TestCore(options);
  if (desktop) core.steps = desktop.calls;
  return {
    core,
    engine,
    logger,
    desktop,
    timelineStore,
    trackSettingsStore,
    projectMetaStore,
    /** The preview player's element; the probes come after it. */
    previewElement: TestCore.elements[0],
    async logLines(): Promise<LogLine[]> {
      return (await logger.readAll())
        .split('\n')
        .filter((line) => line.length > 0)
        .map((line) => JSON.parse(line) as LogLine);
    },
  };
}

/** An audio file of `bytes` bytes; "not audio" content makes it undecodable. */
export function audioFile(name: string, bytes = 1000, content?: string): File {
  const body = content ?? 'x'.repeat(bytes);
  return new File([body], name, { type: 'audio/wav' });
}
