import { invoke } from './bridge';

/** What the shell tells about the program itself. */
export const shellAppInfo = Object.freeze({
  name: () => invoke<string>('app:name'),
  version: () => invoke<string>('app:version'),
  identifier: () => invoke<string>('app:identifier'),
  frameworkVersion: () => invoke<string>('app:framework_version'),
  /** The kind of package the program was installed from; null for an unpackaged build. */
  bundleType: () => invoke<string | null>('app:bundle_type'),
  supportsMultipleWindows: () => invoke<boolean>('app:supports_multiple_windows'),
});
