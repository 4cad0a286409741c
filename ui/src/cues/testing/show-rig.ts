import type { OutputRoutingResult } from '../../audio/audio-engine';
import { AppController } from '../../controller/app-controller.svelte';
import { FakeAudioElement } from '../../controller/testing/fake-audio-element';
import { RecordingEngine } from '../../controller/testing/recording-engine';
import { rigOptions } from '../../controller/testing/rig-options';
import type { RuntimeKind } from '../../model/runtime-kind';

/** The recording engine with the transport calls the controller's second layer makes. */
export class ScreenEngine extends RecordingEngine {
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
    return { ok: true };
  }
}

/** The controller with a silent preview element, so screens run without sound or files. */
export class ScreenApp extends AppController {
  protected override _createAudioElement(): HTMLAudioElement {
    return new FakeAudioElement() as unknown as HTMLAudioElement;
  }

  override async _yieldForPaint(): Promise<void> {}

  get previewElement(): FakeAudioElement {
    return this.preview.audio as unknown as FakeAudioElement;
  }
}

export interface ShowRigOptions {
  /** Track names; each becomes one decoded track and one cue, in this order. */
  tracks?: readonly string[];
  /** Seconds of each track; the recording engine decodes 1000 bytes as one second. */
  seconds?: number;
  /** The capabilities and demo flag of this kind; no desktop store either way. */
  kind?: RuntimeKind;
  /** False: tracks in the library without a cue. */
  cues?: boolean;
}

/**
 * A controller over the real show-model services and memory stores, the engine recording,
 * with a decoded library and a cue per track. It runs in happy-dom and in a real browser.
 */
export async function showRig({ tracks = ['Alpha', 'Bravo', 'Charlie'], seconds = 10, kind = 'dev-browser', cues = true }: ShowRigOptions = {}) {
  const engine = new ScreenEngine();
  const { options, logger } = rigOptions({ engine, kind });
  const app = new ScreenApp(options);
  for (const name of tracks) {
    const file = new File([name.padEnd(seconds * 1000, '.')], `${name}.wav`, { type: 'audio/wav' });
    app._pipeline.register(await app.trackImportService.persist(file));
  }
  await Promise.allSettled(app.library.map((item) => item.decodePromise));
  if (cues) for (const item of app.library) app.addToTimeline(item);
  engine.calls.length = 0;
  return { app, engine, logger };
}

export type ShowRig = Awaited<ReturnType<typeof showRig>>;
