import type { DesktopProjectStore as DesktopProjectStoreClass } from '../storage/desktop-project-store';

export type { AudioCacheInfo } from '../storage/audio-cache-info';
export type { CachedAudio } from '../storage/cached-audio';
export type { ExampleAsset } from '../storage/example-asset';
export type { RecentProject } from '../storage/recent-project';

/**
 * What the controller uses of the desktop project store: its public operations, so a
 * stand-in for the shell's side can take its place in tests.
 */
export type DesktopProjectStore = { [Operation in keyof DesktopProjectStoreClass]: DesktopProjectStoreClass[Operation] };
