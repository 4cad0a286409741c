import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDLE_STATUS } from '../model/playback-status';
import type { ImportedTrack } from '../storage/imported-track';
import type { TrackImportService } from '../storage/track-import-service';
import { DirectTrackImportService } from '../storage/direct-track-import-service';
import { TrackIdentity } from '../model/track-identity';
import { audioFile, makeRig } from './testing/core-rig';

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
    const { core, engine, desktop, logLines } = makeRig({ kind: 'desktop' });
    await core.init();

    expect(core.showRecentProjects).toBe(true);
    expect(core.saveState).toBe('idle');
    expect(core.library).toEqual([]);
    expect(core.timeline).toEqual([]);
    expect(core.autosavePath).toBeNull();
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
    const { core, engine, desktop } = makeRig({ kind: 'desktop' });
    desktop!.pendingOpenFile = '/shows/Ensaio.ove';
    let finishOpen!: () => void;
    core.openFileGate = new Promise((resolve) => (finishOpen = resolve));

    const started = core.init();
    await vi.advanceTimersByTimeAsync(0);
    expect(desktop!.calls).toContain('openFilePath /shows/Ensaio.ove');
    engine.voice = { cueId: 'cue_1', looping: false, position: 1, duration: 4 };
    // The operator is still answering the import's confirmation: the clock does not move.
    await vi.advanceTimersByTimeAsync(1000);
    expect(core.playbackStatus.cueId).toBeNull();

    finishOpen();
    await started;
    expect(desktop!.calls.at(-1)).toBe('opened /shows/Ensaio.ove');
    await vi.advanceTimersByTimeAsync(200);
    expect(core.playbackStatus).toMatchObject({ cueId: 'cue_1', playing: true, position: 1 });
    engine.voice.position = 1.2;
    await vi.advanceTimersByTimeAsync(200);
    expect(core.playbackStatus.position).toBe(1.2);
  });

  it('passes each file the shell hands over later to the open flow', async () => {
    const { core, desktop } = makeRig({ kind: 'desktop' });
    await core.init();
    desktop!.handOver('/shows/Segundo.ovp');
    expect(desktop!.calls).toContain('openFilePath /shows/Segundo.ovp');
  });

  it('in the web demo with empty stores loads the example project', async () => {
    const { core, engine, logLines } = makeRig({ kind: 'demo' });
    await core.init();
    expect(core.steps).toEqual(['loadDemoExample']);
    // A browser lets a page sound only after a gesture: no context before one.
    await vi.advanceTimersByTimeAsync(50);
    expect(engine.calls).not.toContain('ensureContext');
    expect(core.showRecentProjects).toBe(false);
    expect(core.desktopMode).toBe(false);
    expect(core.isDemo).toBe(true);
    expect(await logLines()).toMatchObject([{ message: 'Aplicativo iniciado', context: { desktopMode: false } }]);
  });

  it('in a browser kind starts on what its stores hold, registering the kept tracks again', async () => {
    const kept: ImportedTrack[] = [
      { key: 'lib_Chuva.mp3_4', name: 'Chuva', size: 4, blob: audioFile('Chuva.mp3', 4) },
      { key: 'lib_Vento.mp3_5', name: 'Vento', size: 5, blob: audioFile('Vento.mp3', 5) },
    ];
    const { core, timelineStore, trackSettingsStore, projectMetaStore } = makeRig({
      kind: 'dev-browser',
      trackImportService: new KeptTracks(kept),
    });
    const cue = { id: 'cue_1', libId: 'lib_Chuva.mp3_4', name: 'Chuva', loop: true, start: 0, end: null };
    await timelineStore.save([cue]);
    await trackSettingsStore.save({ Chuva: { loop: true, start: 0, end: null } });
    await projectMetaStore.save({ name: 'Ensaio geral', color: '#283593' });

    await core.init();
    expect(core.projectName).toBe('Ensaio geral');
    expect(core.projectColor).toBe('#283593');
    expect(core.timeline).toEqual([cue]);
    expect(core.trackSettings).toEqual({ Chuva: { loop: true, start: 0, end: null } });
    expect(core.library.map((item) => [item.key, item.name, item.status])).toEqual([
      ['lib_Chuva.mp3_4', 'Chuva', 'decoding'],
      ['lib_Vento.mp3_5', 'Vento', 'decoding'],
    ]);
    expect(core.steps).toEqual([]);
    await Promise.allSettled(core.library.map((item) => item.decodePromise));
    expect(core.library.map((item) => item.status)).toEqual(['ready', 'ready']);
  });

  it('in the web demo with a stored cue list does not load the example', async () => {
    const { core, timelineStore } = makeRig({ kind: 'demo' });
    await timelineStore.save([{ id: 'c', libId: 'lib_x.wav_1', name: 'x', loop: false, start: 0, end: null }]);
    await core.init();
    expect(core.steps).toEqual([]);
  });

  it.each([
    ['a stored device id is chosen from the start and asked of the engine', 'speakers-2', 'speakers-2', ['speakers-2']],
    ['an empty stored text counts as no stored device', '', null, []],
    ['no stored entry leaves the system default', undefined, null, []],
  ])('%s', async (_, stored, chosen, asked) => {
    const { core, engine } = makeRig({ kind: 'demo' });
    if (stored !== undefined) localStorage.setItem(`orvane.demo.${DEVICE_KEY}`, stored);
    // The desktop's key must not leak into the demo.
    localStorage.setItem(DEVICE_KEY, 'desktop-only');
    await core.init();
    expect(core.audioOutputDeviceKey).toBe(`orvane.demo.${DEVICE_KEY}`);
    expect(core.audioOutputDeviceId).toBe(chosen);
    expect(engine.outputDevices).toEqual(asked);
  });

  it('hands the engine’s diagnostics to the logger by level, and its end callback to the cue-end step', async () => {
    const { core, engine, logLines } = makeRig({ kind: 'demo' });
    await core.init();
    engine.diagnostic!('warn', 'Contexto de áudio suspeito', { reason: 'state:closed' });
    engine.diagnostic!('info', 'Contexto de áudio recriado', { reason: 'manual' });
    const lines = (await logLines()).slice(1);
    expect(lines).toMatchObject([
      { level: 'warn', message: 'Contexto de áudio suspeito', context: { reason: 'state:closed' } },
      { level: 'info', message: 'Contexto de áudio recriado', context: { reason: 'manual' } },
    ]);

    core.timeline = [{ id: 'cue_1', libId: 'lib_a.wav_1', name: 'a', loop: false, start: 0, end: null }];
    core.currentCueIndex = 0;
    engine.voice = { cueId: 'cue_1', looping: false, position: 2, duration: 3 };
    engine.ended!('cue_1');
    expect(core.playbackStatus.position).toBe(2);
  });
});

describe('the audio settings every run starts with', () => {
  it.each([
    [120, 0.12],
    [0, 0.06],
    [Number.NaN, 0.06],
  ])('a fade of %d ms keeps the field and gives the engine %d s', (ms, seconds) => {
    const { core, engine } = makeRig();
    core.setFadeMs(ms);
    expect(core.fadeMs).toBe(ms);
    expect(engine.fadeSeconds).toBe(seconds);
  });

  it('switches the auto-leveller and sets the master volume of the engine and the preview', () => {
    const { core, engine } = makeRig();
    core.setAutoLevelEnabled(false);
    core.setMasterVolumePct(40);
    expect([core.autoLevelEnabled, engine.autoLevelEnabled]).toEqual([false, false]);
    expect([core.masterVolumePct, engine.masterVolume, core.preview.targetVolume]).toEqual([40, 40, 0.4]);
  });
});

describe('a flow refused by a capability flag', () => {
  it('in the web demo logs the refusal, shows the desktop-only alert and changes nothing else', async () => {
    const { core, logLines } = makeRig({ kind: 'demo' });
    await core.handleImportFiles([audioFile('Aplausos.mp3')]);
    expect(core.library).toEqual([]);
    expect(core.busyProgress).toBeNull();
    expect(core.saveState).toBe('idle');
    expect(core.appModal).toMatchObject({
      message: 'Disponível no app desktop. A demonstração usa somente os áudios de exemplo.',
      confirmLabel: 'OK',
      cancelLabel: null,
    });
    expect(await logLines()).toMatchObject([
      { level: 'info', message: 'Ação indisponível neste ambiente', context: { capability: 'importAudio' } },
    ]);
  });

  it('passes where the flag is set', () => {
    const { core } = makeRig({ kind: 'desktop' });
    expect(core._allowed('createProject')).toBe(true);
    expect(core.appModal).toBeNull();
  });
});

describe('the getters over the playback store and the preview', () => {
  it('name the next cue, the first with none current and none past the end, also while paused', () => {
    const { core } = makeRig();
    const cue = (id: string) => ({ id, libId: `lib_${id}.wav_1`, name: id, loop: false, start: 0, end: null });
    expect(core.nextCue).toBeNull();
    core.timeline = [cue('a'), cue('b')];
    expect(core.nextCue?.id).toBe('a');
    core.currentCueIndex = 0;
    core.playbackStatus = { ...IDLE_STATUS, cueId: 'a', paused: true };
    expect(core.nextCue?.id).toBe('b');
    core.currentCueIndex = 1;
    expect(core.nextCue).toBeNull();
  });
});
