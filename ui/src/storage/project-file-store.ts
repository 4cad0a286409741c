import type { Logger } from '../logging/logger';
import { AppError } from '../model/app-error';
import { AppErrors } from '../model/app-errors';
import type { Cue, TrackSettings } from '../model/cue';
import { FORMAT_VERSION, MANIFEST_ENTRY_NAME, type ProjectCodec } from '../model/project-codec';
import type { EmbeddedTrackReference, SavedTrackReference, TrackReference } from '../model/project-document';
import type { ImportResult } from './import-result';
import { mimeTypeFor } from './mime-type-for';
import { readAhead } from './read-ahead';
import type { ZipArchive } from './zip-archive';
import type { ZipEntry } from './zip-entry';
import { DeferredFile } from './file-bytes';

const LOG_ENTRY_NAME = 'log.txt';
// Cached tracks asked for at once: the shell takes up to 32 reads a message, so two messages
// are under way and their round trips overlap.
const CACHE_READS_AT_ONCE = 64;

/** A library track as the export reads it: its display name and its bytes (a File keeps its own name). */
export interface ExportableTrack {
  name: string;
  blob: Blob | DeferredFile;
}

export interface ExportProjectInput {
  name: string;
  color: string;
  timeline: Cue[];
  library: readonly ExportableTrack[];
  trackSettings: TrackSettings;
  logText: string;
  /** Called after each track is read, with (tracks read, tracks in all). */
  onProgress?: (done: number, total: number) => void;
}

export interface BuildManifestInput {
  name: string;
  color: string;
  timeline: Cue[];
  tracks: readonly SavedTrackReference[];
  trackSettings: TrackSettings;
  logText: string;
}

export interface ImportOptions {
  /** Reads audio from the desktop's audio cache; browser kinds have none. */
  readCachedAudio?: (hash: string, extension: string) => Promise<Uint8Array | ArrayBuffer | Blob>;
}

/** A project file to read: its name, its size and a way to its bytes. */
export interface ProjectFile {
  readonly name: string;
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

const utf8 = new TextEncoder();

/**
 * Turns the open project into a saved project (audio referred to by hash) or a
 * complete export (audio inside), and either kind back into the parts of a project.
 * It reads and writes no files itself.
 */
export class ProjectFileStore {
  private readonly logger: Logger;
  private readonly zip: ZipArchive;
  private readonly codec: ProjectCodec;

  constructor({ logger, zip, codec }: { logger: Logger; zip: ZipArchive; codec: ProjectCodec }) {
    this.logger = logger;
    this.zip = zip;
    this.codec = codec;
  }

  mimeTypeFor(fileName: string): string {
    return mimeTypeFor(fileName);
  }

  /** The complete export's bytes: the document, every track under "tracks/", then the log. */
  async exportProject({ name, color, timeline, library, trackSettings, logText, onProgress }: ExportProjectInput): Promise<Uint8Array> {
    const trackEntries: ZipEntry[] = [];
    const references: EmbeddedTrackReference[] = [];
    for (let position = 0; position < library.length; position++) {
      const item = library[position];
      const originalFileName = originalFileNameOf(item);
      const fileName = this.codec.trackFileName(position, originalFileName);
      // One track at a time: reading the audio is the slow step, and progress follows it.
      trackEntries.push({ name: fileName, data: new Uint8Array(await item.blob.arrayBuffer()) });
      references.push({ originalFileName, fileName });
      onProgress?.(position + 1, library.length);
    }
    return this.archive({ name, color, timeline, tracks: references, trackSettings }, trackEntries, logText);
  }

  /** The saved project's bytes: the document with its tracks referred to by hash, then the log. */
  async buildManifest({ name, color, timeline, tracks, trackSettings, logText }: BuildManifestInput): Promise<Uint8Array> {
    const references = tracks.map((track): SavedTrackReference =>
      'hash' in track && track.hash ? { originalFileName: track.originalFileName, hash: track.hash } : { originalFileName: track.originalFileName },
    );
    return this.archive({ name, color, timeline, tracks: references, trackSettings }, [], logText);
  }

  /**
   * Reads either kind of project file. Fails with the AppError of the first check that
   * fails, each logged first; a track that cannot be found is only logged and listed.
   */
  async importProject(file: ProjectFile, options: ImportOptions = {}): Promise<ImportResult> {
    const fileName = file.name;
    let entries: ZipEntry[];
    try {
      entries = await this.zip.read(new Uint8Array(await file.arrayBuffer()));
    } catch (error) {
      this.logger.error('Falha ao ler o .zip do projeto', { fileName, size: file.size, error: AppErrors.describe(error) });
      throw this.codec.readFailed(error);
    }

    const index = this.codec.indexEntries(entries);
    const manifest = index.get(MANIFEST_ENTRY_NAME);
    if (manifest === undefined) {
      this.logger.error('project.json ausente no .zip do projeto', { fileName });
      throw new AppError('project.missingManifest');
    }

    let parsed: unknown;
    try {
      parsed = this.codec.parseManifest(manifest);
    } catch (error) {
      const cause = error instanceof AppError && error.source !== undefined ? error.source : error;
      this.logger.error('project.json corrompido dentro do .zip', { fileName, error: AppErrors.describe(cause) });
      throw error;
    }

    let document: Record<string, unknown>;
    try {
      document = this.codec.checkSignature(parsed);
    } catch (error) {
      const signature = isRecord(parsed) && 'app' in parsed ? parsed.app : null;
      this.logger.error('Assinatura do app não bate no project.json', { fileName, signature });
      throw error;
    }

    try {
      this.codec.checkFormatVersion(document);
    } catch (error) {
      this.logger.error('Versão do formato de projeto não suportada', {
        fileName,
        formatVersion: document.formatVersion ?? null,
        supported: FORMAT_VERSION,
      });
      throw error;
    }

    const contents = this.codec.contents(document);
    const files: Array<File | DeferredFile> = [];
    const missingTracks: string[] = [];
    const readCachedAudio = options.readCachedAudio;
    // The cache's reads overlap; their outcomes are still taken, and logged, in document order.
    const nextCachedRead = readCachedAudio
      ? readAhead(
          contents.tracks.flatMap((source) => (source.kind === 'cache' ? [source] : [])),
          (source) => readCachedAudio(source.hash, source.extension),
          CACHE_READS_AT_ONCE,
        )
      : null;
    for (const source of contents.tracks) {
      const track = source.originalFileName;
      let bytes: Uint8Array | ArrayBuffer | Blob | undefined;
      if (source.kind === 'entry') {
        bytes = index.get(source.fileName);
        if (bytes === undefined) {
          this.logger.warn('Áudio referenciado não encontrado dentro do arquivo - faixa marcada como ausente', { fileName, track });
        }
      } else if (source.kind === 'cache') {
        if (!nextCachedRead) {
          this.logger.warn(
            'Projeto referencia áudio em cache, mas este ambiente não tem cache de áudio - faixa marcada como ausente',
            { fileName, track },
          );
        } else {
          const read = await nextCachedRead();
          if (read.ok) bytes = read.value;
          else {
            this.logger.warn('Áudio referenciado não encontrado no cache - faixa marcada como ausente', {
              fileName,
              track,
              hash: source.hash,
              error: AppErrors.describe(read.error),
            });
          }
        }
      } else {
        this.logger.warn('Referência de faixa sem fileName nem hash - faixa marcada como ausente', { fileName, track });
      }
      if (bytes === undefined) missingTracks.push(track);
      else if (bytes instanceof Blob) files.push(new File([bytes], track, { type: mimeTypeFor(track) }));
      else {
        const cacheHash = source.kind === 'cache' ? source.hash : null;
        files.push(new DeferredFile(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), track, mimeTypeFor(track), cacheHash));
      }
    }

    this.logger.info('Projeto importado com sucesso', {
      fileName,
      cues: contents.timeline.length,
      tracks: files.length,
      tracksMissing: missingTracks.length,
    });
    return {
      name: contents.name,
      color: contents.color,
      timeline: contents.timeline,
      files,
      trackSettings: contents.trackSettings,
      missingTracks,
    };
  }

  private archive(
    document: { name: string; color: string; timeline: Cue[]; tracks: TrackReference[]; trackSettings: TrackSettings },
    trackEntries: ZipEntry[],
    logText: string,
  ): Promise<Uint8Array> {
    // Built after the tracks were read, so `savedAt` is the moment the last one came in.
    const manifest = JSON.stringify(this.codec.buildDocument(document), null, 2);
    const entries: ZipEntry[] = [{ name: MANIFEST_ENTRY_NAME, data: utf8.encode(manifest) }, ...trackEntries];
    if (logText !== '') entries.push({ name: LOG_ENTRY_NAME, data: utf8.encode(logText) });
    return this.zip.buildInSteps(entries);
  }
}

/** The name the bytes came with, or the display name plus ".bin" when they carry none. */
function originalFileNameOf(item: ExportableTrack): string {
  const ownName = (item.blob as Partial<File>).name;
  return typeof ownName === 'string' && ownName !== '' ? ownName : `${item.name}.bin`;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
