/** One audio output as the media-device enumeration reports it. */
export interface AudioOutputDevice {
  /** Never empty. */
  deviceId: string;
  /** Empty while the web view keeps device names hidden. */
  label: string;
}
