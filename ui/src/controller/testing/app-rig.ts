import type { AudioEngine, OutputRoutingResult } from '../../audio/audio-engine';
import type { CachedTrackReference, ProjectDocument } from '../../model/project-document';
import type { RuntimeKind } from '../../model/runtime-kind';
import { ZipArchive } from '../../storage/zip-archive';
import type { Cue } from '../../model/cue';
import { AppController, type OutputMediaDevices } from '../app-controller.svelte';
import type { OutputDevicePlatform } from '../output-device-platform';
import { FakeAudioElement } from './fake-audio-element';
import { MemoryDesktopStore } from './memory-desktop-store';
import { RecordingEngine } from './recording-engine';
import { rigOptions } from './rig-options';

/** The recording engine with the transport calls the second layer adds. */
export class TransportEngine extends RecordingEngine {
  /** What `setOutputDevice` answers next; ok when the list is empty. */
  readonly outputResults: OutputRoutingResult[] = [];

  seekToFraction(fraction: number): boolean {
    this.calls.push(`seekToFraction ${fraction}`);
    const target = this.voice ?? this.paused;
    if (!target) return false;
    this.paused = null;
    this.voice = { ...target, position: fraction * target.duration };
    return true;
  }

  recover(): void {
    this.calls.push('recover');
  }

  override async setOutputDevice(deviceId: string | null): Promise<OutputRoutingResult> {
    await super.setOutputDevice(deviceId);
    return this.outputResults.shift() ?? { ok: true };
  }
}

/** The controller with its seams open: fake audio elements, no frame waits, recorded downloads. */
export class TestApp extends AppController {
  mediaDevices: OutputMediaDevices | null = null;
  readonly downloads: { fileName: string; bytes: Uint8Array }[] = [];

  protected override _createAudioElement(): HTMLAudioElement {
    return new FakeAudioElement() as unknown as HTMLAudioElement;
  }

  #paintsLeft = Infinity;
  #paintGate: Promise<void> | null = null;

  /** Lets `count` paint yields of the long flows pass, then holds the next until released. */
  holdPaintAfter(count: number): () => void {
    let release!: () => void;
    this.#paintsLeft = count;
    this.#paintGate = new Promise((resolve) => (release = resolve));
    return () => {
      this.#paintsLeft = Infinity;
      release();
    };
  }

  override async _yieldForPaint(): Promise<void> {
    if (this.#paintsLeft-- > 0) return Promise.resolve();
    await this.#paintGate;
  }

  protected override _mediaDevices(): OutputMediaDevices | null {
    return this.mediaDevices ?? this.outputDevices;
  }

  protected override _offerDownload(bytes: Uint8Array, fileName: string): void {
    this.downloads.push({ fileName, bytes });
  }

  /** The preview's own element, to make it sound as a test needs. */
  get previewElement(): FakeAudioElement {
    return this.preview.audio as unknown as FakeAudioElement;
  }
}

export interface AppRigOptions {
  kind?: RuntimeKind;
  outputDevices?: OutputDevicePlatform;
  /** Give the controller recording engines to rehearse the GO on; without, it never rehearses. */
  rehearsal?: boolean;
}

/**
 * One controller over the real show-model services, project file service, memory stores
 * and memory logger; the engine and (on the desktop) the desktop store are recording fakes.
 */
export function makeAppRig({ kind = 'desktop', outputDevices, rehearsal = false }: AppRigOptions = {}) {
  const engine = new TransportEngine();
  const rehearsals: TransportEngine[] = [];
  const desktop = kind === 'desktop' ? new MemoryDesktopStore() : undefined;
  const { options, logger, useCases, logLines } = rigOptions({
    engine,
    kind,
    rehearsalEngine: rehearsal
      ? () => {
          const made = new TransportEngine();
          rehearsals.push(made);
          return made as unknown as AudioEngine;
        }
      : undefined,
    desktopProjectStore: desktop,
    outputDevices,
  });
  const files = options.projectFileStore;
  const app = new TestApp(options);

  return {
    app,
    engine,
    /** The engines the controller rehearsed the GO on, in order. */
    rehearsals,
    logger,
    desktop: desktop as MemoryDesktopStore,
    files,
    logLines,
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

/** An audio file the recording engine decodes as one second per 1000 bytes; "not audio" fails. */
export function audioFile(name: string, bytes = 1000, content?: string): File {
  return new File([content ?? name.padEnd(bytes, '.')], name, { type: 'audio/wav' });
}

/** Lets every pending promise chain run. */
export async function settle(rounds = 20): Promise<void> {
  // setImmediate, so that tests with fake timers settle too.
  for (let i = 0; i < rounds; i++) await new Promise<void>((resolve) => setImmediate(resolve));
}
