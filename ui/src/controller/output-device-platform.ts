/** The parts of `navigator.mediaDevices` the output-device choice uses. */
export interface OutputMediaDevices {
  enumerateDevices?(): Promise<{ kind: string; deviceId: string; label: string }[]>;
  getUserMedia?(constraints: { audio: boolean }): Promise<{ getTracks(): { stop(): void }[] }>;
}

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
