/** The parts of `navigator` the device test reads. */
export interface DeviceNavigator {
  userAgent?: string;
  platform?: string;
  maxTouchPoints?: number;
}

/**
 * An Apple phone or tablet, including a tablet that presents itself as a Mac ("MacIntel"
 * with touch), where the library offers a file picker instead of a folder picker.
 */
export function isIOS(nav: DeviceNavigator | undefined = globalThis.navigator): boolean {
  if (!nav) return false;
  const agent = typeof nav.userAgent === 'string' ? nav.userAgent : '';
  if (/iPhone|iPod|iPad/.test(agent)) return true;
  return nav.platform === 'MacIntel' && (nav.maxTouchPoints ?? 0) > 1;
}
