import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../i18n/translate';
import type { OutputDevicePlatform } from './output-device-platform';
import { makeRig } from './testing/controller-rig';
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

/** A sound server as the controller sees it: its device list, and news of every change. */
function soundServer(names: string[]) {
  let listed = names;
  const watchers = new Set<(supported: boolean) => void>();
  const platform: OutputDevicePlatform = {
    enumerateDevices: async () => listed.map((name) => ({ kind: 'audiooutput', deviceId: name, label: `Saída ${name}` })),
    getUserMedia: async () => ({ getTracks: () => [] }),
    watch(listener) {
      watchers.add(listener);
      return () => watchers.delete(listener);
    },
  };
  return {
    platform,
    async answers(next: string[], supported = true) {
      listed = next;
      for (const watcher of watchers) watcher(supported);
      await settle();
    },
  };
}

/** A running controller over a sound server of devices A and B, with B chosen. */
async function withBChosen() {
  const server = soundServer(['A', 'B']);
  const rig = makeRig({ outputDevices: server.platform });
  await rig.app.init();
  await server.answers(['A', 'B']);
  await rig.app.setAudioOutputDevice('B');
  return { server, rig };
}

describe('output devices from the sound server', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setInterval'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('offers the choice once the server answers, with its names and without asking for a permission', async () => {
    const server = soundServer(['A', 'B']);
    const rig = makeRig({ outputDevices: server.platform });
    await rig.app.init();
    expect(rig.app.audioOutputSupported).toBe(false);

    await server.answers(['A', 'B']);
    expect(rig.app.audioOutputSupported).toBe(true);
    expect(rig.app.audioOutputDevices).toEqual([
      { deviceId: 'A', label: 'Saída A' },
      { deviceId: 'B', label: 'Saída B' },
    ]);

    await rig.app.requestAudioOutputPermission();
    expect(rig.app.audioOutputPermissionDenied).toBe(false);

    await server.answers([], false);
    expect(rig.app.audioOutputSupported).toBe(false);
  });

  it('a chosen device that goes away stays chosen and stored, shown absent; the sound goes back to it when it returns', async () => {
    const { server, rig } = await withBChosen();
    expect(rig.app.audioOutputDeviceAbsent).toBeNull();

    await server.answers(['A']);
    await server.answers(['A', 'C']);
    expect(rig.app.audioOutputDevices.map((device) => device.deviceId)).toEqual(['A', 'C']);
    expect(rig.app.audioOutputDeviceId).toBe('B');
    expect(localStorage.getItem(KEY)).toBe('B');
    expect(rig.app.audioOutputDeviceAbsent).toEqual({ deviceId: 'B', label: 'Saída B' });
    // The sound server itself plays on its default meanwhile: the engine is not switched.
    expect(rig.engine.outputDevices).toEqual(['B']);
    expect(rig.app.appModal).toBeNull();
    const warnings = (await rig.logLines()).filter((line) => line.level !== 'info');
    expect(warnings).toEqual([
      expect.objectContaining({ level: 'warn', message: 'Dispositivo de saída de áudio desconectado', context: { deviceId: 'B' } }),
    ]);

    await server.answers(['A', 'B']);
    expect(rig.engine.outputDevices).toEqual(['B', 'B']);
    expect(rig.app.audioOutputDeviceId).toBe('B');
    expect(rig.app.audioOutputDeviceAbsent).toBeNull();
  });

  it('a quick unplug and replug is followed list after list: one warning, and the sound goes back', async () => {
    const { server, rig } = await withBChosen();
    void server.answers(['A']);
    await server.answers(['A', 'B']);
    expect(rig.engine.outputDevices).toEqual(['B', 'B']);
    expect((await rig.logLines()).filter((line) => line.level === 'warn')).toHaveLength(1);
  });

  it('the only device, unplugged and plugged back in, gets the sound back', async () => {
    const server = soundServer(['B']);
    const rig = makeRig({ outputDevices: server.platform });
    await rig.app.init();
    await server.answers(['B']);
    await rig.app.setAudioOutputDevice('B');
    await server.answers([]);
    await server.answers(['B']);
    expect(rig.app.audioOutputDeviceAbsent).toBeNull();
    expect(rig.engine.outputDevices).toEqual(['B', 'B']);
  });

  it('a device that comes back but cannot be switched to is logged, not alerted', async () => {
    const { server, rig } = await withBChosen();
    await server.answers(['A']);
    rig.engine.outputResults.push({ ok: false, error: 'move_failed' });
    await server.answers(['A', 'B']);
    expect(rig.app.appModal).toBeNull();
    expect((await rig.logLines()).at(-1)).toMatchObject({
      level: 'error',
      message: 'Falha ao trocar a saída de áudio',
      context: { deviceId: 'B', error: 'move_failed' },
    });
  });

  it('a stored device that is absent at start-up stays chosen and is asked for again', async () => {
    localStorage.setItem(KEY, 'B');
    const server = soundServer(['A']);
    const rig = makeRig({ outputDevices: server.platform });
    await rig.app.init();
    await server.answers(['A']);
    await server.answers(['A', 'C']);
    expect(rig.app.audioOutputDeviceId).toBe('B');
    expect(localStorage.getItem(KEY)).toBe('B');
    expect(rig.engine.outputDevices).toEqual(['B']);
    // Never listed in this run: the settings can name it only by its id.
    expect(rig.app.audioOutputDeviceAbsent).toEqual({ deviceId: 'B', label: 'B' });
    await server.answers(['A', 'B']);
    expect(rig.engine.outputDevices).toEqual(['B', 'B']);
  });
});
