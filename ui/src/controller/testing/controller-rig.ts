import { vi } from 'vitest';
import type { AudioEngine } from '../../audio/audio-engine';
import type { CachedTrackReference, ProjectDocument } from '../../model/project-document';
import type { Cue } from '../../model/cue';
import type { RuntimeKind } from '../../model/runtime-kind';
import type { TrackImportService } from '../../storage/track-import-service';
import { ZipArchive } from '../../storage/zip-archive';
import { AppController } from '../app-controller.svelte';
import type { OutputDevicePlatform, OutputMediaDevices } from '../output-device-platform';
import { FakeAudioElement } from './fake-audio-element';
import { MemoryDesktopStore } from './memory-desktop-store';
import { RecordingEngine } from './recording-engine';
import { rigOptions } from './rig-options';

export interface RigOptions {
  /** The run-time kind; only the desktop has a desktop store. */
  kind?: RuntimeKind;
  /** The desktop's sound server; without, the devices come from `page.mediaDevices`. */
  outputDevices?: OutputDevicePlatform;
  /** Give the controller recording engines to rehearse the GO on; without, it never rehearses. */
  rehearsal?: boolean;
  trackImportService?: TrackImportService;
  preferencePrefix?: string;
}

/**
 * One controller over the real show-model services, project file service, memory stores and
 * memory logger. The engine records its calls; on the desktop the desktop store keeps its
 * files, its audio cache and its recent list in memory; the page's parts are the test's own:
 * silent audio elements, paint waits the test can hold, recorded downloads, a settable clock.
 */
export function makeRig({ kind = 'desktop', outputDevices, rehearsal = false, trackImportService, preferencePrefix }: RigOptions = {}) {
  const engine = new RecordingEngine();
  const rehearsals: RecordingEngine[] = [];
  const desktop = kind === 'desktop' ? new MemoryDesktopStore() : undefined;
  /** What the page answers the controller; a test sets these at any time. */
  const page = {
    /** While set, the controller's clock in milliseconds; else the page's own. */
    clock: null as number | null,
    /** The web platform's output devices, when the desktop's sound server is not given. */
    mediaDevices: null as OutputMediaDevices | null,
  };
  /** Every audio element the controller made, the preview's first, then the duration probes. */
  const audioElements: FakeAudioElement[] = [];
  const downloads: { fileName: string; bytes: Uint8Array }[] = [];
  let paintsLeft = Infinity;
  let paintGate: Promise<void> | null = null;

  const { options, logger, useCases, logLines } = rigOptions({
    engine,
    kind,
    ...(trackImportService ? { trackImportService } : {}),
    ...(preferencePrefix !== undefined ? { preferencePrefix } : {}),
    rehearsalEngine: rehearsal
      ? () => {
          const made = new RecordingEngine();
          rehearsals.push(made);
          return made as unknown as AudioEngine;
        }
      : undefined,
    desktopProjectStore: desktop,
    outputDevices,
    createAudioElement: () => {
      const element = new FakeAudioElement();
      audioElements.push(element);
      return element as unknown as HTMLAudioElement;
    },
    yieldForPaint: async () => {
      if (paintsLeft-- > 0) return Promise.resolve();
      await paintGate;
    },
    mediaDevices: () => page.mediaDevices,
    offerDownload: (bytes, fileName) => downloads.push({ fileName, bytes }),
    now: () => page.clock ?? performance.now(),
  });
  const files = options.projectFileStore;
  const app = new AppController(options);
  // Counted, not replaced: with no project file open an arm writes nothing.
  const autosaveArms = vi.spyOn(app._autosave, 'schedule');

  return {
    app,
    engine,
    /** The engines the controller rehearsed the GO on, in order. */
    rehearsals,
    logger,
    /** Present on the desktop kind only. */
    desktop: desktop as MemoryDesktopStore,
    files,
    timelineStore: options.timelineStore,
    trackSettingsStore: options.trackSettingsStore,
    projectMetaStore: options.projectMetaStore,
    page,
    audioElements,
    /** The preview's own element, to make it sound as a test needs. */
    previewElement: app.preview.audio as unknown as FakeAudioElement,
    downloads,
    logLines,
    /** How often an edit armed the desktop autosave. */
    autosaveArms: (): number => autosaveArms.mock.calls.length,
    /** Lets `count` paint waits of the long flows pass, then holds the next until released. */
    holdPaintAfter(count: number): () => void {
      let release!: () => void;
      paintsLeft = count;
      paintGate = new Promise((resolve) => (release = resolve));
      return () => {
        paintsLeft = Infinity;
        release();
      };
    },
    /** The document of a project file on the fake disk. */
    async documentAt(path: string): Promise<ProjectDocument> {
      const bytes = desktop!.files.get(path);
      if (!bytes) throw new Error(`nothing written at ${path}`);
      const entries = await new ZipArchive().read(bytes);
      const manifest = entries.find((entry) => entry.name === 'project.json')!;
      return JSON.parse(new TextDecoder().decode(manifest.data)) as ProjectDocument;
    },
    /** A saved project on the fake disk, its audio in the fake cache unless listed as missing. */
    async savedProject(
      path: string,
      project: { name?: string; color?: string; tracks: { file: File; inCache?: boolean }[]; timeline?: Cue[] },
    ): Promise<CachedTrackReference[]> {
      const references: CachedTrackReference[] = [];
      for (const { file, inCache = true } of project.tracks) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        const extension = useCases.trackIdentity().fileExtension(file.name);
        const hash = await desktop!.preload(bytes, extension);
        if (!inCache) desktop!.cache.delete(hash + extension);
        references.push({ originalFileName: file.name, hash });
      }
      const bytes = await files.buildManifest({
        name: project.name ?? 'Show',
        color: project.color ?? '#3a7be8',
        timeline: project.timeline ?? [],
        tracks: references,
        trackSettings: {},
        logText: '',
      });
      desktop!.files.set(path, bytes);
      return references;
    },
  };
}

export type ControllerRig = ReturnType<typeof makeRig>;
