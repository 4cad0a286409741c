import type { OutputMediaDevices } from './app-controller.svelte';

/**
 * Where the output devices come from when the web platform has none to offer (the
 * desktop's sound server): its enumeration and permission, and news of its device list.
 */
export interface OutputDevicePlatform extends OutputMediaDevices {
  /**
   * Calls `listener` with whether the output device can be chosen: once it is known, then
   * after every change of the device list. Answers the function that stops.
   */
  watch(listener: (supported: boolean) => void): () => void;
}
