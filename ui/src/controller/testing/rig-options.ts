import { vi } from 'vitest';
import type { AudioEngine } from '../../audio/audio-engine';
import { MemoryLogger } from '../../composition/memory-logger';
import type { LogLine } from '../../logging/log-line';
import { PlaybackStore } from '../../model/playback-store.svelte';
import type { RuntimeKind } from '../../model/runtime-kind';
import { UseCaseFactory } from '../../model/use-case-factory';
import { DirectTrackImportService } from '../../storage/direct-track-import-service';
import { MemoryProjectMetaStore } from '../../storage/memory-project-meta-store';
import { MemoryTimelineStore } from '../../storage/memory-timeline-store';
import { MemoryTrackSettingsStore } from '../../storage/memory-track-settings-store';
import { ProjectFileStore } from '../../storage/project-file-store';
import { ZipArchive } from '../../storage/zip-archive';
import type { AppControllerOptions } from '../app-controller-options';

export interface RigOptionsInput extends Partial<Omit<AppControllerOptions, 'engine' | 'logger'>> {
  /** The engine the controller plays on: a recording fake, or the real one in a browser. */
  engine: unknown;
  kind?: RuntimeKind;
}

/**
 * What every test controller is built from: the real show-model services and project file
 * service, memory stores and the memory logger, for the given kind; anything named in
 * `input` replaces its default.
 */
export function rigOptions({ engine, kind = 'dev-browser', ...overrides }: RigOptionsInput) {
  // The memory logger mirrors every entry on the console; keep the test output readable.
  for (const channel of ['log', 'warn', 'error'] as const) vi.spyOn(console, channel).mockImplementation(() => {});
  const useCases = overrides.useCases ?? new UseCaseFactory();
  const logger = new MemoryLogger();
  const options: AppControllerOptions = {
    engine: engine as AudioEngine,
    timelineStore: new MemoryTimelineStore(),
    trackSettingsStore: new MemoryTrackSettingsStore(),
    trackImportService: new DirectTrackImportService(useCases.trackIdentity()),
    projectFileStore: new ProjectFileStore({ logger, zip: new ZipArchive(), codec: useCases.projectCodec() }),
    projectMetaStore: new MemoryProjectMetaStore(),
    isIOS: false,
    isDemo: kind === 'demo',
    capabilities: useCases.capabilityPolicy().capabilitiesFor(kind),
    preferencePrefix: kind === 'demo' ? 'orvane.demo.' : '',
    logger,
    useCases,
    playbackStore: new PlaybackStore(),
    ...overrides,
  };
  return {
    options,
    logger,
    useCases,
    /** The log's entries, parsed. */
    async logLines(): Promise<LogLine[]> {
      return (await logger.readAll())
        .split('\n')
        .filter((line) => line.length > 0)
        .map((line) => JSON.parse(line) as LogLine);
    },
  };
}
