export { AppError, type AppErrorCode, type AppErrorParams } from './app-error';
export { clamp } from './clamp';
export { AppErrors } from './app-errors';
export { APP_SIGNATURES } from './app-signatures';
export { AUDIO_FILE_PATTERN } from './audio-file-pattern';
export type { Capabilities } from './capabilities';
export { CapabilityPolicy } from './capability-policy';
export { CompositeValidator } from './composite-validator';
export {
  EFFECT_ORDER,
  normaliseEffectOrder,
  type ChorusEffect,
  type Cue,
  type CueEffects,
  type DelayEffect,
  type DistortionEffect,
  type EffectKind,
  type EqEffect,
  type FadeEffect,
  type ReverbEffect,
  type TrackSettings,
  type TrackSettingsEntry,
} from './cue';
export { CueIds, type CueIdsSources } from './cue-ids';
export { CuePolicy, type BuildCueInput } from './cue-policy';
export { EmailValidator } from './email-validator';
export { LibrarySearch } from './library-search';
export { MaxLengthValidator } from './max-length-validator';
export { IDLE_STATUS, type PlaybackStatus } from './playback-status';
export { PlaybackRules } from './playback-rules';
export { PlaybackStore } from './playback-store.svelte';
export {
  FORMAT_VERSION,
  MANIFEST_ENTRY_NAME,
  ProjectCodec,
  type ArchiveEntries,
  type ArchiveEntry,
  type BuildDocumentInput,
  type ProjectContents,
  type TrackSource,
} from './project-codec';
export { DEFAULT_PROJECT_COLOR, PROJECT_COLORS } from './project-colors';
export type {
  CachedTrackReference,
  EmbeddedTrackReference,
  NamedTrackReference,
  ProjectDocument,
  SavedTrackReference,
  TrackReference,
} from './project-document';
export { RequiredValidator } from './required-validator';
export type { RuntimeKind } from './runtime-kind';
export { TimelineEditor, type CuePatch } from './timeline-editor';
export { TrackIdentity, fileExtension, sanitizeFileNameSegment } from './track-identity';
export type { TransportAction, TransportActionKind } from './transport-action';
export type { TransportState } from './transport-state';
export { UseCaseFactory } from './use-case-factory';
export { VALID, type ValidationCode, type ValidationResult } from './validation-result';
export type { Validator } from './validator';
export { PROJECT_NAME_MAX, ValidatorFactory } from './validator-factory';
