import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OutputDevicePlatform } from './output-device-platform';
import { makeRig } from './testing/controller-rig';
import { settle } from './testing/settle';

const KEY = 'orvaneDesk.audioOutputDeviceId.v1';

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ toFake: ['setInterval'] });
});
afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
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
