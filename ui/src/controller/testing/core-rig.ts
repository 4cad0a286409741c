import { setLocale } from '../../i18n/locale-store.svelte';
import type { RuntimeKind } from '../../model/runtime-kind';
import type { TrackImportService } from '../../storage/track-import-service';
import { AppController } from '../app-controller.svelte';
import { FakeAudioElement } from './fake-audio-element';
import { RecordingDesktopStore } from './recording-desktop-store';
import { RecordingEngine } from './recording-engine';
import { rigOptions } from './rig-options';

/** The controller with its seams open and its project flows stubbed: fake audio elements, a settable clock, a count of autosave arms. */
export class TestCore extends AppController {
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
  TestCore.elements = [];
  // Texts are asserted in Brazilian Portuguese, whatever language the test machine reports.
  setLocale('pt-BR');
  const engine = new RecordingEngine();
  const desktop = kind === 'desktop' ? new RecordingDesktopStore() : undefined;
  const { options, logger, logLines } = rigOptions({
    engine,
    kind,
    ...(trackImportService ? { trackImportService } : {}),
    ...(preferencePrefix !== undefined ? { preferencePrefix } : {}),
    desktopProjectStore: desktop,
  });
  const { timelineStore, trackSettingsStore, projectMetaStore } = options;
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
    logLines,
  };
}

/** An audio file of `bytes` bytes; "not audio" content makes it undecodable. */
export function audioFile(name: string, bytes = 1000, content?: string): File {
  const body = content ?? 'x'.repeat(bytes);
  return new File([body], name, { type: 'audio/wav' });
}
