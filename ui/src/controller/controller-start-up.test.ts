import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ImportedTrack } from '../storage/imported-track';
import type { TrackImportService } from '../storage/track-import-service';
import { DirectTrackImportService } from '../storage/direct-track-import-service';
import { TrackIdentity } from '../model/track-identity';
import { makeRig, type RigOptions } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';

const DEVICE_KEY = 'orvaneDesk.audioOutputDeviceId.v1';

/** A browser track store that kept two tracks from an earlier visit. */
class KeptTracks extends DirectTrackImportService implements TrackImportService {
  constructor(private readonly kept: ImportedTrack[]) {
    super(new TrackIdentity());
  }
  override async loadPersisted(): Promise<ImportedTrack[]> {
    return this.kept;
  }
}

/**
 * A rig whose project flows only note that they ran (on the desktop in the store's own record
 * of calls): the start-up is what is under test, not the flows it starts.
 */
function startUpRig(options: RigOptions) {
  const rig = makeRig(options);
  const flows = { steps: rig.desktop?.calls ?? [], openFileGate: null as Promise<void> | null };
  vi.spyOn(rig.app._recent, 'load').mockImplementation(async () => void flows.steps.push('loadRecentProjects'));
  vi.spyOn(rig.app._opening, 'loadDemoExample').mockImplementation(async () => void flows.steps.push('loadDemoExample'));
  vi.spyOn(rig.app, 'openFilePath').mockImplementation(async (path) => {
    flows.steps.push(`openFilePath ${path}`);
    // When set, an open of a handed-over file lasts until it settles.
    if (flows.openFileGate) await flows.openFileGate;
    flows.steps.push(`opened ${path}`);
  });
  return { ...rig, flows };
}

describe('controller start-up', () => {
  beforeEach(() => {
    // The status timer is never stopped: fake timers keep it from outliving the test.
    vi.useFakeTimers();
    localStorage.clear();
  });
  afterEach(() => {
    vi.useRealTimers();
    localStorage.clear();
  });

  it('on the desktop with no launch file shows the start screen over an empty, idle project', async () => {
    const { app, engine, desktop, logLines } = startUpRig({ kind: 'desktop' });
    await app.init();

    expect(app.showRecentProjects).toBe(true);
    expect(app.saveState).toBe('idle');
    expect(app.library).toEqual([]);
    expect(app.timeline).toEqual([]);
    expect(app.autosavePath).toBeNull();
    // The hand-over is listened to before the launch file is asked for.
    expect(desktop!.calls).toEqual(['loadRecentProjects', 'onOpenFile', 'takePendingOpenFile']);
    expect(engine.calls.slice(0, 3)).toEqual(['setFadeSeconds 0.06', 'setAutoLevelEnabled true', 'setMasterVolume 100']);
    // The audio context is made at start-up, once the start screen is up.
    expect(engine.calls).not.toContain('ensureContext');
    await vi.advanceTimersByTimeAsync(50);
    expect(engine.calls).toContain('ensureContext');
    expect(await logLines()).toMatchObject([
      { level: 'info', message: 'Aplicativo iniciado', context: { desktopMode: true, isIOS: false } },
    ]);
  });

  it('opens the launch file and starts the status timer only once its flow has ended', async () => {
    const { app, flows, engine, desktop } = startUpRig({ kind: 'desktop' });
    desktop!.pendingOpenFile = '/shows/Ensaio.ove';
    let finishOpen!: () => void;
    flows.openFileGate = new Promise((resolve) => (finishOpen = resolve));

    const started = app.init();
    await vi.advanceTimersByTimeAsync(0);
    expect(desktop!.calls).toContain('openFilePath /shows/Ensaio.ove');
    engine.voice = { cueId: 'cue_1', looping: false, position: 1, duration: 4 };
    // The operator is still answering the import's confirmation: the clock does not move.
    await vi.advanceTimersByTimeAsync(1000);
    expect(app.playbackStatus.cueId).toBeNull();

    finishOpen();
    await started;
    expect(desktop!.calls.at(-1)).toBe('opened /shows/Ensaio.ove');
    await vi.advanceTimersByTimeAsync(200);
    expect(app.playbackStatus).toMatchObject({ cueId: 'cue_1', playing: true, position: 1 });
    engine.voice.position = 1.2;
    await vi.advanceTimersByTimeAsync(200);
    expect(app.playbackStatus.position).toBe(1.2);
  });

  it('passes each file the shell hands over later to the open flow', async () => {
    const { app, desktop } = startUpRig({ kind: 'desktop' });
    await app.init();
    desktop!.handOver('/shows/Segundo.ovp');
    expect(desktop!.calls).toContain('openFilePath /shows/Segundo.ovp');
  });

  it('in the web demo with empty stores loads the example project', async () => {
    const { app, flows, engine, logLines } = startUpRig({ kind: 'demo' });
    await app.init();
    expect(flows.steps).toEqual(['loadDemoExample']);
    // A browser lets a page sound only after a gesture: no context before one.
    await vi.advanceTimersByTimeAsync(50);
    expect(engine.calls).not.toContain('ensureContext');
    expect(app.showRecentProjects).toBe(false);
    expect(app.desktopMode).toBe(false);
    expect(app.isDemo).toBe(true);
    expect(await logLines()).toMatchObject([{ message: 'Aplicativo iniciado', context: { desktopMode: false } }]);
  });

  it('in a browser kind starts on what its stores hold, registering the kept tracks again', async () => {
    const kept: ImportedTrack[] = [
      { key: 'lib_Chuva.mp3_4', name: 'Chuva', size: 4, blob: audioFile('Chuva.mp3', 4) },
      { key: 'lib_Vento.mp3_5', name: 'Vento', size: 5, blob: audioFile('Vento.mp3', 5) },
    ];
    const { app, flows, timelineStore, trackSettingsStore, projectMetaStore } = startUpRig({
      kind: 'dev-browser',
      trackImportService: new KeptTracks(kept),
    });
    const cue = { id: 'cue_1', libId: 'lib_Chuva.mp3_4', name: 'Chuva', loop: true, start: 0, end: null };
    await timelineStore.save([cue]);
    await trackSettingsStore.save({ Chuva: { loop: true, start: 0, end: null } });
    await projectMetaStore.save({ name: 'Ensaio geral', color: '#283593' });

    await app.init();
    expect(app.projectName).toBe('Ensaio geral');
    expect(app.projectColor).toBe('#283593');
    expect(app.timeline).toEqual([cue]);
    expect(app.trackSettings).toEqual({ Chuva: { loop: true, start: 0, end: null } });
    expect(app.library.map((item) => [item.key, item.name, item.status])).toEqual([
      ['lib_Chuva.mp3_4', 'Chuva', 'decoding'],
      ['lib_Vento.mp3_5', 'Vento', 'decoding'],
    ]);
    expect(flows.steps).toEqual([]);
    await Promise.allSettled(app.library.map((item) => item.decodePromise));
    expect(app.library.map((item) => item.status)).toEqual(['ready', 'ready']);
  });

  it('in the web demo with a stored cue list does not load the example', async () => {
    const { app, flows, timelineStore } = startUpRig({ kind: 'demo' });
    await timelineStore.save([{ id: 'c', libId: 'lib_x.wav_1', name: 'x', loop: false, start: 0, end: null }]);
    await app.init();
    expect(flows.steps).toEqual([]);
  });

  it.each([
    ['a stored device id is chosen from the start and asked of the engine', 'speakers-2', 'speakers-2', ['speakers-2']],
    ['an empty stored text counts as no stored device', '', null, []],
    ['no stored entry leaves the system default', undefined, null, []],
  ])('%s', async (_, stored, chosen, asked) => {
    const { app, engine } = startUpRig({ kind: 'demo' });
    if (stored !== undefined) localStorage.setItem(`orvane.demo.${DEVICE_KEY}`, stored);
    // The desktop's key must not leak into the demo.
    localStorage.setItem(DEVICE_KEY, 'desktop-only');
    await app.init();
    expect(app.audioOutputDeviceKey).toBe(`orvane.demo.${DEVICE_KEY}`);
    expect(app.audioOutputDeviceId).toBe(chosen);
    expect(engine.outputDevices).toEqual(asked);
  });

  it('hands the engine’s diagnostics to the logger by level, and its end callback to the cue-end step', async () => {
    const { app, engine, logLines } = startUpRig({ kind: 'demo' });
    await app.init();
    engine.diagnostic!('warn', 'Contexto de áudio suspeito', { reason: 'state:closed' });
    engine.diagnostic!('info', 'Contexto de áudio recriado', { reason: 'manual' });
    const lines = (await logLines()).slice(1);
    expect(lines).toMatchObject([
      { level: 'warn', message: 'Contexto de áudio suspeito', context: { reason: 'state:closed' } },
      { level: 'info', message: 'Contexto de áudio recriado', context: { reason: 'manual' } },
    ]);

    app.timeline = [{ id: 'cue_1', libId: 'lib_a.wav_1', name: 'a', loop: false, start: 0, end: null }];
    app.currentCueIndex = 0;
    engine.voice = { cueId: 'cue_1', looping: false, position: 2, duration: 3 };
    engine.ended!('cue_1');
    expect(app.playbackStatus.position).toBe(2);
  });
});
