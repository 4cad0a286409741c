import { AudioEngine } from '../audio/audio-engine';
import type { Logger } from '../logging/logger';
import { translate } from '../i18n/translate';
import type { AudioOutputDevice } from './audio-output-device';
import type { ControllerState } from './controller-state.svelte';
import type { DialogService } from './dialog-service.svelte';
import { errorText } from './error-text';
import type { OutputDevicePlatform, OutputMediaDevices } from './output-device-platform';

const noop = (): void => {};

export interface OutputDeviceChoiceDeps {
  state: ControllerState;
  logger: Logger;
  dialogs: DialogService;
  /** The sound server's devices on the desktop; null where the web platform's are used. */
  platform: OutputDevicePlatform | null;
  /** Where the choice is kept between runs. */
  storageKey: string;
  /** Where the devices are listed and the permission asked. */
  mediaDevices: () => OutputMediaDevices | null;
}

/** The output device the show plays on: the list, the choice kept between runs, and a device that goes and comes back. */
export class OutputDeviceChoice {
  supported = $state(false);
  devices = $state.raw<AudioOutputDevice[]>([]);
  deviceId = $state<string | null>(null);
  permissionDenied = $state(false);
  /** The name each output device was last listed under, for a chosen one that has gone. */
  readonly labels = new Map<string, string>();
  /** Whether a list has arrived in this run; an empty one later is a list, not the unknown. */
  #listed = false;

  readonly #deps: OutputDeviceChoiceDeps;

  constructor(deps: OutputDeviceChoiceDeps) {
    this.#deps = deps;
  }

  /** At start-up: listens to the platform and asks the engine for the device chosen in an earlier run. */
  start(): void {
    const { platform, state } = this.#deps;
    if (platform) {
      // The sound server answers a moment later, and tells of every change of its devices.
      platform.watch((supported) => void this.changed(supported).catch(noop));
    } else {
      this.supported = AudioEngine.isOutputDeviceSelectionSupported();
    }

    const stored = this.#loadStored();
    if (stored) {
      this.deviceId = stored;
      // The engine keeps the wish and applies it when it builds its audio context.
      state.engine.setOutputDevice(stored).catch(noop);
    }
  }

  /** Every change of the sound server's devices is read at once: the chosen one may have gone or come back. */
  async changed(supported: boolean): Promise<void> {
    this.supported = supported;
    if (supported) await this.load();
  }

  /** The chosen device while the list, known and not empty, lacks it; its name as last listed. */
  get absent(): AudioOutputDevice | null {
    const chosen = this.deviceId;
    if (chosen === null || this.devices.length === 0) return null;
    if (this.devices.some((device) => device.deviceId === chosen)) return null;
    return { deviceId: chosen, label: this.labels.get(chosen) ?? chosen };
  }

  async load(): Promise<void> {
    if (!this.supported) return;
    const devices = this.#deps.mediaDevices();
    if (typeof devices?.enumerateDevices !== 'function') return;
    try {
      const listed = await devices.enumerateDevices();
      const before = this.devices;
      const known = this.#listed;
      this.#listed = true;
      this.devices = listed
        .filter((device) => device.kind === 'audiooutput' && device.deviceId)
        .map((device) => ({ deviceId: device.deviceId, label: device.label ?? '' }));
      for (const device of this.devices) if (device.label) this.labels.set(device.deviceId, device.label);
      this.#followChosen(before, known);
    } catch (error) {
      this.#deps.logger.error('Falha ao listar dispositivos de saída de áudio', { error: errorText(error) });
    }
  }

  /**
   * A chosen device that leaves the list stays chosen and stored: the sound server plays on
   * its default meanwhile, and the sound goes back to the device as soon as it is listed
   * again. Judged list after list, in the order they arrive, so a quick unplug and replug is
   * seen as both.
   */
  #followChosen(before: AudioOutputDevice[], known: boolean): void {
    const chosen = this.deviceId;
    if (chosen === null) return;
    const { logger } = this.#deps;
    const isListed = (list: AudioOutputDevice[]): boolean => list.some((device) => device.deviceId === chosen);
    const wasListed = isListed(before);
    const listedNow = isListed(this.devices);
    if (wasListed && !listedNow) {
      logger.warn('Dispositivo de saída de áudio desconectado', { deviceId: chosen });
      return;
    }
    // The first list of the run: a stored choice present at start-up is already asked for.
    if (wasListed || !listedNow || !known) return;
    void this.#switchOutput(chosen).then((result) => {
      // Nobody picked anything just now: the failure is logged, not alerted.
      if (!result.ok) logger.error('Falha ao trocar a saída de áudio', { deviceId: chosen, error: result.error });
    });
  }

  /** A microphone permission, given up at once: it is what makes the web view reveal device names. */
  async requestPermission(): Promise<void> {
    if (!this.supported) return;
    const devices = this.#deps.mediaDevices();
    if (typeof devices?.getUserMedia !== 'function') return;
    try {
      const stream = await devices.getUserMedia({ audio: true });
      for (const track of stream.getTracks()) track.stop();
    } catch (error) {
      this.permissionDenied = true;
      this.#deps.logger.warn('Permissão negada para listar dispositivos de saída de áudio', { error: errorText(error) });
      return;
    }
    this.permissionDenied = false;
    await this.load();
  }

  /** Null is the system default. The choice stays selected and stored even when the switch fails. */
  async choose(deviceId: string | null): Promise<void> {
    this.deviceId = deviceId;
    const key = this.#deps.storageKey;
    try {
      if (deviceId) localStorage.setItem(key, deviceId);
      else localStorage.removeItem(key);
    } catch {
      // The choice then holds for this run only.
    }
    const result = await this.#switchOutput(deviceId);
    if (!result.ok) {
      this.#deps.logger.error('Falha ao trocar a saída de áudio', { deviceId, error: result.error });
      void this.#deps.dialogs.alert(translate('settings.audioOutputError'));
    }
  }

  /** The engine's answer to a switch of the output; a switch that throws answers its failure. */
  async #switchOutput(deviceId: string | null): Promise<{ ok: boolean; error?: string }> {
    try {
      return await this.#deps.state.engine.setOutputDevice(deviceId);
    } catch (error) {
      return { ok: false, error: errorText(error) };
    }
  }

  restartAudio(): void {
    const { state } = this.#deps;
    state.engine.recover();
    state.copyStatus();
  }

  /** The output device chosen in an earlier run, or null. */
  #loadStored(): string | null {
    try {
      const value = localStorage.getItem(this.#deps.storageKey);
      return value ? value : null;
    } catch {
      return null;
    }
  }
}
