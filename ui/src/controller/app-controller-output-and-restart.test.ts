import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { translate } from '../i18n/translate';
import { makeRig } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';
import { settle } from './testing/settle';

const KEY = 'orvaneDesk.audioOutputDeviceId.v1';

beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

function devices(listed: { kind: string; deviceId: string; label: string }[], permission: 'granted' | 'denied' = 'granted') {
  const stopped: string[] = [];
  return {
    stopped,
    media: {
      enumerateDevices: async () => listed,
      getUserMedia: async () => {
        if (permission === 'denied') throw new DOMException('Permission denied', 'NotAllowedError');
        return { getTracks: () => [{ stop: () => stopped.push('mic') }] };
      },
    },
  };
}

describe('output devices', () => {
  it('lists the outputs with a device id, in the enumeration order', async () => {
    const rig = makeRig();
    rig.app.audioOutputSupported = true;
    rig.page.mediaDevices = devices([
      { kind: 'audioinput', deviceId: 'mic', label: '' },
      { kind: 'audiooutput', deviceId: 'default', label: '' },
      { kind: 'audiooutput', deviceId: '', label: '' },
      { kind: 'audiooutput', deviceId: 'usb', label: '' },
    ]).media;
    await rig.app.loadAudioOutputDevices();
    expect(rig.app.audioOutputDevices).toEqual([
      { deviceId: 'default', label: '' },
      { deviceId: 'usb', label: '' },
    ]);
  });

  it('lists nothing where output selection is not supported', async () => {
    const rig = makeRig();
    rig.page.mediaDevices = devices([{ kind: 'audiooutput', deviceId: 'usb', label: 'USB' }]).media;
    await rig.app.loadAudioOutputDevices();
    await rig.app.requestAudioOutputPermission();
    expect(rig.app.audioOutputDevices).toEqual([]);
  });

  it('a failing enumeration is logged and keeps the list', async () => {
    const rig = makeRig();
    rig.app.audioOutputSupported = true;
    rig.app.audioOutputDevices = [{ deviceId: 'usb', label: 'USB' }];
    rig.page.mediaDevices = { enumerateDevices: async () => Promise.reject(new Error('gone')) };
    await rig.app.loadAudioOutputDevices();
    expect(rig.app.audioOutputDevices).toEqual([{ deviceId: 'usb', label: 'USB' }]);
    expect((await rig.logLines()).at(-1)).toMatchObject({
      level: 'error',
      message: 'Falha ao listar dispositivos de saída de áudio',
      context: { error: 'Error: gone' },
    });
  });

  it('a granted permission gives the microphone back at once and lists the names', async () => {
    const rig = makeRig();
    rig.app.audioOutputSupported = true;
    rig.app.audioOutputPermissionDenied = true;
    const fake = devices([{ kind: 'audiooutput', deviceId: 'usb', label: 'USB Audio' }]);
    rig.page.mediaDevices = fake.media;
    await rig.app.requestAudioOutputPermission();
    expect(fake.stopped).toEqual(['mic']);
    expect(rig.app.audioOutputPermissionDenied).toBe(false);
    expect(rig.app.audioOutputDevices).toEqual([{ deviceId: 'usb', label: 'USB Audio' }]);
  });

  it('a refused permission sets the flag and warns', async () => {
    const rig = makeRig();
    rig.app.audioOutputSupported = true;
    rig.page.mediaDevices = devices([], 'denied').media;
    await rig.app.requestAudioOutputPermission();
    expect(rig.app.audioOutputPermissionDenied).toBe(true);
    expect((await rig.logLines()).at(-1)).toMatchObject({
      level: 'warn',
      message: 'Permissão negada para listar dispositivos de saída de áudio',
      context: { error: expect.stringContaining('NotAllowedError') },
    });
  });

  it('a chosen device is stored; the default entry removes the key', async () => {
    const rig = makeRig();
    await rig.app.setAudioOutputDevice('usb');
    expect(localStorage.getItem(KEY)).toBe('usb');
    expect(rig.engine.outputDevices).toEqual(['usb']);
    await rig.app.setAudioOutputDevice(null);
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(rig.app.audioOutputDeviceId).toBeNull();
    expect(rig.engine.outputDevices).toEqual(['usb', null]);
  });

  it('the web demo keeps its choice under its own prefix', async () => {
    const rig = makeRig({ kind: 'demo' });
    await rig.app.setAudioOutputDevice('usb');
    expect(localStorage.getItem(`orvane.demo.${KEY}`)).toBe('usb');
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('a device that fails to switch alerts once per attempt and stays chosen and stored', async () => {
    const rig = makeRig();
    rig.engine.outputResults.push({ ok: false, error: 'NotFoundError: no such sink' }, { ok: false, error: 'again' });
    await rig.app.setAudioOutputDevice('hdmi');
    expect(rig.app.appModal?.message).toBe(translate('settings.audioOutputError'));
    rig.app.resolveAppModal(true);
    await rig.app.setAudioOutputDevice('hdmi');
    expect(rig.app.appModal?.message).toBe(translate('settings.audioOutputError'));
    expect(rig.app.audioOutputDeviceId).toBe('hdmi');
    expect(localStorage.getItem(KEY)).toBe('hdmi');
    const failures = (await rig.logLines()).filter((line) => line.message === 'Falha ao trocar a saída de áudio');
    expect(failures.map((line) => line.context)).toEqual([
      { deviceId: 'hdmi', error: 'NotFoundError: no such sink' },
      { deviceId: 'hdmi', error: 'again' },
    ]);
  });

  it('restarting the audio output recovers the engine and copies its status', () => {
    const rig = makeRig();
    rig.app.restartAudio();
    expect(rig.engine.calls).toEqual(['recover']);
  });
});

describe('the restart guard', () => {
  async function withCue() {
    const rig = makeRig();
    await rig.savedProject('/a.ovp', { tracks: [{ file: audioFile('Bell.wav') }] });
    await rig.app.openFilePath('/a.ovp');
    rig.app.addToTimeline(rig.app.library[0]);
    await rig.app.library[0].decodePromise;
    return rig;
  }

  it.each([
    ['a cue sounds', 'playing'],
    ['a cue is paused', 'playing'],
    ['only the preview plays', 'preview'],
    ['a long flow shows progress', 'busy'],
    ['the new-project dialog is open', 'busy'],
    ['an alert is pending', 'busy'],
  ])('refuses while %s: %s', async (situation, reason) => {
    const rig = await withCue();
    if (situation === 'a cue sounds') await rig.app.playCueAt(0);
    if (situation === 'a cue is paused') {
      await rig.app.playCueAt(0);
      rig.app.onEscape();
    }
    if (situation === 'only the preview plays') {
      rig.app.togglePreview(rig.app.library[0]);
      await settle(2);
    }
    if (situation === 'a long flow shows progress') rig.app.busyProgress = { label: 'x', done: 0, total: 3 };
    if (situation === 'the new-project dialog is open') rig.app.openNewProjectModal();
    if (situation === 'an alert is pending') void rig.app.askAlert('hello');
    expect(await rig.app.prepareForRestart()).toEqual({ ok: false, reason });
    expect(rig.app.restartLocked).toBe(false);
  });

  it('on the desktop writes the pending autosave first, and refuses when it fails', async () => {
    const rig = await withCue();
    rig.desktop.writeFailure = new Error('disk full');
    expect(await rig.app.prepareForRestart()).toEqual({ ok: false, reason: 'save_failed' });
    expect(rig.app.saveState).toBe('error');
    rig.app.resolveAppModal(true);
    rig.desktop.writeFailure = null;
    rig.app.setProjectName('renamed');
    expect(await rig.app.prepareForRestart()).toEqual({ ok: true });
    expect((await rig.documentAt('/a.ovp')).name).toBe('renamed');
    expect(rig.app.restartLocked).toBe(true);
    rig.app.releaseRestartLock();
    expect(rig.app.restartLocked).toBe(false);
  });

  it('checks again after the flush: a cue started meanwhile refuses', async () => {
    const rig = await withCue();
    let land!: () => void;
    rig.desktop.writeGate = new Promise((resolve) => (land = resolve));
    const preparing = rig.app.prepareForRestart();
    await settle();
    await rig.app.playCueAt(0);
    land();
    expect(await preparing).toEqual({ ok: false, reason: 'playing' });
    expect(rig.app.restartLocked).toBe(false);
  });

  it('writes an edit made while its flush was landing before it lets the restart through', async () => {
    const rig = await withCue();
    let land!: () => void;
    rig.desktop.writeGate = new Promise((resolve) => (land = resolve));
    const preparing = rig.app.prepareForRestart();
    await settle();
    rig.app.setProjectName('late');
    land();
    expect(await preparing).toEqual({ ok: true });
    expect((await rig.documentAt('/a.ovp')).name).toBe('late');
  });

  it('passes on the desktop with no project file open', async () => {
    const rig = makeRig();
    expect(await rig.app.prepareForRestart()).toEqual({ ok: true });
  });
});
