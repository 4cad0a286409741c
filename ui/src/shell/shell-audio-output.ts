import { invoke } from './bridge';
import { shellEvents } from './shell-events';

/** One output device of the desktop's sound server. */
export interface SoundServerDevice {
  /** The server's own name for it, stable between runs. */
  deviceId: string;
  /** The human name the server gives it. */
  label: string;
  isDefault: boolean;
}

/** What the shell knows of the sound server. */
export interface SoundServerOutputs {
  /** False when no sound server is reachable. */
  available: boolean;
  devices: SoundServerDevice[];
}

/** The shell's calls this module makes; a test hands in its own. */
export interface AudioOutputCalls {
  list(): Promise<SoundServerOutputs>;
  /** '' follows the system default. Rejects with the shell's code when the device cannot be used. */
  select(deviceId: string): Promise<void>;
  listen(handler: (outputs: SoundServerOutputs) => void): Promise<unknown>;
}

const CHANGED_EVENT = 'audio-output-changed';

export const shellAudioOutputCalls: AudioOutputCalls = Object.freeze({
  list: () => invoke<SoundServerOutputs>('audio_output:list'),
  select: async (deviceId: string) => {
    await invoke('audio_output:select', { deviceId });
  },
  listen: (handler: (outputs: SoundServerOutputs) => void) => shellEvents.listen<SoundServerOutputs>(CHANGED_EVENT, handler),
});

/** An entry of the media-device enumeration. */
export interface EnumeratedDevice {
  kind: string;
  deviceId: string;
  label: string;
}

/** A failure of the shell, as the engine and the controller describe failures. */
function asError(code: unknown): Error {
  return code instanceof Error ? code : new Error(String(code));
}

/**
 * The desktop's output devices, which WebKitGTK does not offer, from the shell's sound
 * server, in the shapes the controller and the engine take from the web platform: an
 * enumeration of "audiooutput" devices, a "devicechange" event, a permission that is
 * granted at once (the names are the server's own), and an audio context's `setSinkId`.
 */
export class ShellAudioOutput {
  readonly #calls: AudioOutputCalls;
  readonly #deviceChange = new Set<() => void>();
  readonly #watchers = new Set<(supported: boolean) => void>();
  #supported: boolean | null = null;

  constructor(calls: AudioOutputCalls = shellAudioOutputCalls) {
    this.#calls = calls;
    // Listening first: a change between the two calls is then not missed.
    void calls
      .listen((outputs) => this.#changed(outputs))
      .catch(() => {})
      .then(() => calls.list())
      .then(
        (outputs) => this.#report(Boolean(outputs?.available)),
        () => this.#report(false),
      );
  }

  /**
   * Calls `listener` with whether a device can be chosen: once it is known, then after
   * every change of the device list. Answers the function that stops.
   */
  watch(listener: (supported: boolean) => void): () => void {
    this.#watchers.add(listener);
    if (this.#supported !== null) listener(this.#supported);
    return () => this.#watchers.delete(listener);
  }

  async enumerateDevices(): Promise<EnumeratedDevice[]> {
    const outputs = await this.#calls.list();
    return outputs.devices.map(({ deviceId, label }) => ({ kind: 'audiooutput', deviceId, label }));
  }

  /** Nothing to grant: the sound server shows every device by name. */
  async getUserMedia(): Promise<{ getTracks(): { stop(): void }[] }> {
    return { getTracks: () => [] };
  }

  addEventListener(type: 'devicechange', listener: () => void): void {
    if (type === 'devicechange') this.#deviceChange.add(listener);
  }

  /** Gives a new audio context the output-device choice: its sound goes where `setSinkId` says. */
  route<T extends object>(context: T): T & { setSinkId(sinkId: string): Promise<void> } {
    const calls = this.#calls;
    return Object.assign(context, {
      async setSinkId(sinkId: string): Promise<void> {
        try {
          await calls.select(sinkId);
        } catch (code) {
          throw asError(code);
        }
      },
    });
  }

  #changed(outputs: SoundServerOutputs | null): void {
    for (const listener of [...this.#deviceChange]) {
      try {
        listener();
      } catch {
        // one listener's fault is not the others'
      }
    }
    this.#report(Boolean(outputs?.available));
  }

  #report(supported: boolean): void {
    this.#supported = supported;
    for (const watcher of [...this.#watchers]) watcher(supported);
  }
}
