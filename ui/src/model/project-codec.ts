import { AppError } from './app-error';
import { AppErrors } from './app-errors';
import { APP_SIGNATURES } from './app-signatures';
import { EFFECT_ORDER, type Cue, type CueEffects, type EffectKind, type TrackSettings, type TrackSettingsEntry } from './cue';
import { DEFAULT_PROJECT_COLOR } from './project-colors';
import type { ProjectDocument, TrackReference } from './project-document';
import type { TrackIdentity } from './track-identity';

export const FORMAT_VERSION = 1;
export const MANIFEST_ENTRY_NAME = 'project.json';

export interface BuildDocumentInput {
  name?: string | null;
  color?: string | null;
  timeline: Cue[];
  tracks: TrackReference[];
  trackSettings: TrackSettings;
}

export interface ArchiveEntry {
  name: string;
  data: Uint8Array;
}

/** An archive's entries, either already indexed by name or in archive order. */
export type ArchiveEntries = ReadonlyMap<string, Uint8Array> | Iterable<ArchiveEntry>;

/** Where the audio of one track reference is to be found. */
export type TrackSource =
  | { kind: 'entry'; originalFileName: string; fileName: string }
  | { kind: 'cache'; originalFileName: string; hash: string; extension: string }
  /** Neither an entry name nor a hash: the track is missing. */
  | { kind: 'none'; originalFileName: string };

/** What a checked document hands on, with every member of the wrong type skipped. */
export interface ProjectContents {
  name: string;
  color: string;
  timeline: Cue[];
  trackSettings: TrackSettings;
  tracks: TrackSource[];
}

type JsonObject = Record<string, unknown>;

const SHA256_HEX = /^[0-9a-f]{64}$/i;

function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function nonEmptyString(value: unknown): string | null {
  return typeof value === 'string' && value.length > 0 ? value : null;
}

/** Own property even for a key such as "__proto__", so a document cannot reach a prototype. */
function define<T>(target: Record<string, T>, key: string, value: T): void {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}

const EFFECT_NUMBERS: Record<EffectKind, readonly string[]> = {
  fade: [],
  distortion: ['amount'],
  chorus: ['depthMs', 'rateHz'],
  delay: ['timeMs', 'feedback'],
  reverb: ['mix', 'size'],
  eq: ['lowDb', 'midDb', 'highDb'],
};

// An effect record the chain could not build from (a text where a number belongs) is dropped,
// which leaves that effect off; the panel fills defaults again when the operator turns it on.
function readEffects(value: unknown): CueEffects | undefined {
  if (!isObject(value)) return undefined;
  const fx: JsonObject = { ...value };
  if ('order' in fx) {
    if (Array.isArray(fx.order)) fx.order = fx.order.filter((kind) => EFFECT_ORDER.includes(kind as EffectKind));
    else delete fx.order;
  }
  for (const kind of EFFECT_ORDER) {
    if (!(kind in fx)) continue;
    const record = fx[kind];
    const wellTyped =
      isObject(record) &&
      (kind === 'fade' ? record.on === undefined || typeof record.on === 'boolean' : typeof record.on === 'boolean') &&
      EFFECT_NUMBERS[kind].every((field) => isFiniteNumber(record[field]));
    if (!wellTyped) delete fx[kind];
  }
  return fx as CueEffects;
}

function readCue(value: unknown): Cue | null {
  if (!isObject(value)) return null;
  const { id, libId, name } = value;
  // Without these a cue can be neither shown, played nor edited.
  if (typeof id !== 'string' || typeof libId !== 'string' || typeof name !== 'string') return null;
  const cue: JsonObject = {
    ...value,
    loop: value.loop === true,
    start: isFiniteNumber(value.start) ? value.start : 0,
    end: isFiniteNumber(value.end) ? value.end : null,
  };
  for (const field of ['fadeInSec', 'fadeOutSec']) {
    if (field in cue && !isFiniteNumber(cue[field])) delete cue[field];
  }
  for (const field of ['tagColor', 'note']) {
    if (field in cue && cue[field] !== null && typeof cue[field] !== 'string') delete cue[field];
  }
  if ('fx' in cue) {
    const fx = readEffects(cue.fx);
    if (fx) cue.fx = fx;
    else delete cue.fx;
  }
  return cue as unknown as Cue;
}

function readTimeline(value: unknown): Cue[] {
  if (!Array.isArray(value)) return [];
  const cues = value.map(readCue).filter((cue): cue is Cue => cue !== null);
  // The list is keyed by id, and edits find their cue by it: a repeated id (a cue copied by
  // hand in the document) gets one of its own.
  const taken = new Set(cues.map((cue) => cue.id));
  const seen = new Set<string>();
  return cues.map((cue) => {
    if (!seen.has(cue.id)) {
      seen.add(cue.id);
      return cue;
    }
    let n = 2;
    while (taken.has(`${cue.id}_${n}`)) n++;
    const id = `${cue.id}_${n}`;
    taken.add(id);
    seen.add(id);
    return { ...cue, id };
  });
}

function readTrackSettings(value: unknown): TrackSettings {
  const settings: TrackSettings = {};
  if (!isObject(value)) return settings;
  for (const [name, entry] of Object.entries(value)) {
    if (!isObject(entry)) continue;
    const read: TrackSettingsEntry = {
      loop: entry.loop === true,
      start: isFiniteNumber(entry.start) ? entry.start : 0,
      end: isFiniteNumber(entry.end) ? entry.end : null,
    };
    define(settings, name, read);
  }
  return settings;
}

/**
 * Builds project documents and the names around them, and checks a document read back
 * from an archive. The checks are pure: the caller reads the archive and the audio.
 */
export class ProjectCodec {
  readonly #identity: TrackIdentity;
  readonly #now: () => Date;

  constructor(identity: TrackIdentity, now: () => Date = () => new Date()) {
    this.#identity = identity;
    this.#now = now;
  }

  buildDocument({ name, color, timeline, tracks, trackSettings }: BuildDocumentInput): ProjectDocument {
    return {
      app: APP_SIGNATURES[0],
      formatVersion: FORMAT_VERSION,
      name: typeof name === 'string' ? name : '',
      color: nonEmptyString(color) ?? DEFAULT_PROJECT_COLOR,
      savedAt: this.#now().toISOString(),
      timeline,
      tracks,
      trackSettings,
    };
  }

  /** "tracks/007.mp3": the position with at least three digits, then the file's extension. */
  trackFileName(position: number, originalFileName: string | null | undefined): string {
    return `tracks/${String(position).padStart(3, '0')}${this.#identity.fileExtension(originalFileName)}`;
  }

  /** The file name offered when a project is saved or exported; `extension` without its dot. */
  projectDownloadFileName(projectName: string | null | undefined, extension: string): string {
    const safe = this.#identity.sanitizeFileNameSegment(projectName);
    return `${safe || 'projeto'}.${extension}`;
  }

  /** Any failure of the archive reader, as the operator is shown it. */
  readFailed(failure: unknown): AppError {
    return new AppError('project.readFailed', { detail: AppErrors.describe(failure) }, failure);
  }

  /** Entries by name; a later entry of the same name replaces an earlier one. */
  indexEntries(entries: ArchiveEntries): Map<string, Uint8Array> {
    if (entries instanceof Map) return new Map(entries);
    const index = new Map<string, Uint8Array>();
    for (const entry of entries as Iterable<ArchiveEntry>) index.set(entry.name, entry.data);
    return index;
  }

  /** The bytes of "project.json" at the archive's root, matched exactly. */
  manifestBytes(entries: ArchiveEntries): Uint8Array {
    const bytes = this.indexEntries(entries).get(MANIFEST_ENTRY_NAME);
    if (!bytes) throw new AppError('project.missingManifest');
    return bytes;
  }

  /** UTF-8 (bad sequences become U+FFFD), then JSON. */
  parseManifest(bytes: Uint8Array): unknown {
    try {
      return JSON.parse(new TextDecoder('utf-8').decode(bytes));
    } catch (error) {
      throw new AppError('project.corruptManifest', {}, error);
    }
  }

  /** A JSON object whose `app` is one of the accepted signatures, letter case counting. */
  checkSignature(document: unknown): JsonObject {
    if (!isObject(document) || typeof document.app !== 'string' || !APP_SIGNATURES.includes(document.app)) {
      throw new AppError('project.wrongSignature');
    }
    return document;
  }

  /** Any number up to the version we write; a missing or textual version is refused. */
  checkFormatVersion(document: JsonObject): void {
    const version = document.formatVersion;
    if (typeof version !== 'number' || !(version <= FORMAT_VERSION)) throw new AppError('project.futureVersion');
  }

  /** Where each track reference's audio is to be found, in document order. */
  trackSources(document: JsonObject): TrackSource[] {
    const references = Array.isArray(document.tracks) ? document.tracks : [];
    const sources: TrackSource[] = [];
    for (const reference of references) {
      // A reference without a name can be neither tied to cues nor reported as missing.
      if (!isObject(reference) || typeof reference.originalFileName !== 'string') continue;
      const originalFileName = reference.originalFileName;
      const fileName = nonEmptyString(reference.fileName);
      const hash = nonEmptyString(reference.hash);
      if (fileName !== null) {
        sources.push({ kind: 'entry', originalFileName, fileName });
      } else if (hash !== null && SHA256_HEX.test(hash)) {
        // The hash names a file of the audio cache: anything but hex digits could leave it.
        sources.push({
          kind: 'cache',
          originalFileName,
          hash: hash.toLowerCase(),
          extension: this.#identity.fileExtension(originalFileName),
        });
      } else {
        sources.push({ kind: 'none', originalFileName });
      }
    }
    return sources;
  }

  /** The project a checked document describes, with defaults for what it leaves out. */
  contents(document: JsonObject): ProjectContents {
    return {
      name: typeof document.name === 'string' ? document.name : '',
      color: nonEmptyString(document.color) ?? DEFAULT_PROJECT_COLOR,
      timeline: readTimeline(document.timeline),
      trackSettings: readTrackSettings(document.trackSettings),
      tracks: this.trackSources(document),
    };
  }

  /**
   * Every check after the archive was read, in order: manifest present, valid JSON,
   * signature, format version. Throws the `AppError` of the first that fails.
   */
  readDocument(entries: ArchiveEntries): ProjectContents {
    const document = this.checkSignature(this.parseManifest(this.manifestBytes(entries)));
    this.checkFormatVersion(document);
    return this.contents(document);
  }
}
