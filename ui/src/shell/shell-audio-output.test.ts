import { describe, expect, it } from 'vitest';
import { ShellAudioOutput, type AudioOutputCalls, type SoundServerOutputs } from './shell-audio-output';

const settle = async (): Promise<void> => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

/** The shell's answers as a test sets them; `emit` plays the shell's change event. */
function shell(outputs: SoundServerOutputs | Error) {
  let handler: (outputs: SoundServerOutputs) => void = () => {};
  let current = outputs;
  const selected: string[] = [];
  const calls: AudioOutputCalls = {
    list: async () => {
      if (current instanceof Error) throw 'no_answer';
      return current;
    },
    select: async (deviceId) => {
      selected.push(deviceId);
      if (deviceId === 'gone') throw 'not_found: the sound server has no output device named gone';
    },
    listen: async (h) => {
      handler = h;
    },
  };
  return {
    calls,
    selected,
    emit(next: SoundServerOutputs) {
      current = next;
      handler(next);
    },
  };
}

const twoSinks: SoundServerOutputs = {
  available: true,
  devices: [
    { deviceId: 'alsa_output.usb', label: 'Interface USB', isDefault: false },
    { deviceId: 'alsa_output.pci', label: 'Áudio interno', isDefault: true },
  ],
};

describe('the sound server as the page\'s output devices', () => {
  it('enumerates the server\'s devices as named outputs, and grants their names at once', async () => {
    const output = new ShellAudioOutput(shell(twoSinks).calls);
    expect(await output.enumerateDevices()).toEqual([
      { kind: 'audiooutput', deviceId: 'alsa_output.usb', label: 'Interface USB' },
      { kind: 'audiooutput', deviceId: 'alsa_output.pci', label: 'Áudio interno' },
    ]);
    expect((await output.getUserMedia()).getTracks()).toEqual([]);
  });

  it('says whether a device can be chosen, then tells of every change as a device change', async () => {
    const fake = shell(twoSinks);
    const output = new ShellAudioOutput(fake.calls);
    const reports: boolean[] = [];
    let deviceChanges = 0;
    output.addEventListener('devicechange', () => deviceChanges++);
    output.watch((supported) => reports.push(supported));
    await settle();
    expect(reports).toEqual([true]);
    expect(deviceChanges).toBe(0);

    fake.emit({ available: true, devices: twoSinks.devices.slice(1) });
    fake.emit({ available: false, devices: [] });
    expect(reports).toEqual([true, true, false]);
    expect(deviceChanges).toBe(2);

    const late: boolean[] = [];
    output.watch((supported) => late.push(supported));
    expect(late).toEqual([false]);
  });

  it('without an answer from the shell nothing can be chosen', async () => {
    const output = new ShellAudioOutput(shell(new Error('no shell')).calls);
    const reports: boolean[] = [];
    output.watch((supported) => reports.push(supported));
    await settle();
    expect(reports).toEqual([false]);
  });

  it('gives an audio context a device choice that fails as an error with the shell\'s reason', async () => {
    const fake = shell(twoSinks);
    const context = new ShellAudioOutput(fake.calls).route({ state: 'running' });
    await context.setSinkId('alsa_output.usb');
    await context.setSinkId('');
    await expect(context.setSinkId('gone')).rejects.toThrow(/^not_found: /);
    expect(fake.selected).toEqual(['alsa_output.usb', '', 'gone']);
    expect(context.state).toBe('running');
  });
});
