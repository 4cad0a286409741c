import type { Capabilities } from './capabilities';
import type { RuntimeKind } from './runtime-kind';

/** Chooses the feature flags for a run-time kind. */
export class CapabilityPolicy {
  /** A new record on every call, so no holder can change another's flags. */
  capabilitiesFor(kind: RuntimeKind): Capabilities {
    const features = kind === 'desktop' || kind === 'dev-browser';
    return {
      importAudio: features,
      openExternalProject: features,
      createProject: features,
      saveOrExportProject: features,
      persistProject: features,
      updates: kind === 'desktop',
    };
  }
}
