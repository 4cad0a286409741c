import type { Logger } from '../logging/logger';
import { ensureAppDataDir } from './ensure-app-data-dir';
import { AppErrors } from '../model/app-errors';
import type { AudioCache } from './audio-cache';
import type { AudioCacheInfo } from './audio-cache-info';
import type { CachedAudio } from './cached-audio';
import type { DesktopPlatform, FileDialogFilter } from './desktop-platform';
import type { ExampleAsset } from './example-asset';
import { EXAMPLE_PROJECT_FILES } from './example-project-files';
import type { ProjectFile } from './project-file-store';
import type { RecentProject } from './recent-project';

const RECENT_FILE = 'recent-projects.json';
const MAX_RECENT = 20;
const OPEN_FILE_EVENT = 'open-file';

const noop = (): void => {};
const describe = (error: unknown) => AppErrors.describe(error);
const pathOf = (entry: unknown) => (entry !== null && typeof entry === 'object' ? (entry as { path?: unknown }).path : undefined);

/**
 * The front end's one door to the desktop: the recent-projects list, project files, the
 * audio cache, links, folders and the file manager, the example project's audio, the
 * handed-over project file and the save and open dialogs. Each failure is logged in a
 * fixed sentence; the list lives only in its file.
 */
export class DesktopProjectStore {
  private readonly logger: Logger;
  private readonly cache: AudioCache;
  private readonly platform: DesktopPlatform;
  // Each list update reads the whole list and writes it back, so they run one at a time.
  private recentUpdates: Promise<void> = Promise.resolve();

  constructor({ logger, audioCache, platform }: { logger: Logger; audioCache: AudioCache; platform: DesktopPlatform }) {
    this.logger = logger;
    this.cache = audioCache;
    this.platform = platform;
  }

  /** The list as stored, newest first; empty when it is missing, unreadable or not a list. */
  async listRecent(): Promise<RecentProject[]> {
    try {
      const path = await this.recentPath();
      if (!(await this.platform.exists(path))) return [];
      const parsed: unknown = JSON.parse(await this.platform.readTextFile(path));
      return Array.isArray(parsed) ? (parsed as RecentProject[]) : [];
    } catch (error) {
      this.logger.error('Falha ao ler a lista de projetos recentes', { error: describe(error) });
      return [];
    }
  }

  touchRecent(entry: RecentProject): Promise<void> {
    return this.updateRecent((list) => [entry, ...list.filter((e) => pathOf(e) !== entry.path)].slice(0, MAX_RECENT), {
      message: 'Falha ao atualizar a lista de projetos recentes',
      path: entry.path,
    });
  }

  removeRecent(path: string): Promise<void> {
    return this.updateRecent((list) => list.filter((e) => pathOf(e) !== path), {
      message: 'Falha ao remover projeto da lista de recentes',
      path,
    });
  }

  async readProjectFile(path: string): Promise<ReadProjectFile> {
    // Its tracks are read from the cache next: what those reads ask first is asked now, and
    // the name with the bytes, so neither waits for the file's answer.
    this.cache.prepareReads();
    const naming = this.platform.basename(path);
    naming.catch(noop);
    try {
      const bytes = await this.platform.readFile(path);
      const name = await naming;
      this.logger.info('Arquivo de projeto lido do disco', { path, bytes: bytes.byteLength });
      return readProjectFileOf(bytes, name);
    } catch (error) {
      this.logger.error('Falha ao ler arquivo de projeto do disco', { path, error: describe(error) });
      throw error;
    }
  }

  async writeProjectFile(path: string, bytes: Uint8Array): Promise<void> {
    try {
      await this.platform.writeFile(path, bytes);
    } catch (error) {
      this.logger.error('Falha ao salvar arquivo de projeto no disco', { path, error: describe(error) });
      throw error;
    }
    this.logger.info('Arquivo de projeto salvo no disco', { path, bytes: bytes.byteLength });
  }

  cacheAudio(bytes: Uint8Array | ArrayBuffer, extension: string, displayName: string): Promise<CachedAudio> {
    return this.cache.cacheAudio(bytes, extension, displayName);
  }

  readCachedAudio(hash: string, extension: string): Promise<Uint8Array> {
    return this.cache.read(hash, extension);
  }

  async openExternalUrl(url: string): Promise<void> {
    try {
      await this.platform.openUrl(url);
    } catch (error) {
      this.logger.error('Falha ao abrir link externo', { url, error: describe(error) });
    }
  }

  /** False when the file is missing, and also when the shell refuses to look. */
  async pathExists(path: string): Promise<boolean> {
    try {
      return await this.platform.exists(path);
    } catch (error) {
      this.logger.error('Falha ao checar se o arquivo existe', { path, error: describe(error) });
      return false;
    }
  }

  async revealInFileExplorer(path: string): Promise<void> {
    try {
      await this.platform.revealItemInDir(path);
    } catch (error) {
      this.logger.error('Falha ao mostrar arquivo no explorador', { path, error: describe(error) });
    }
  }

  async getAudioCacheInfo(): Promise<AudioCacheInfo> {
    const path = await this.cache.getDirPath();
    try {
      return { path, totalBytes: await this.cache.getTotalSize() };
    } catch (error) {
      this.logger.error('Falha ao calcular o tamanho do cache de áudio', { path, error: describe(error) });
      return { path, totalBytes: 0 };
    }
  }

  async openAudioCacheFolder(): Promise<void> {
    try {
      await this.platform.openPath(await this.cache.getDirPath());
    } catch (error) {
      this.logger.error('Falha ao abrir a pasta do cache de áudio', { error: describe(error) });
    }
  }

  /** The ten files in their order, read one after the other; any failure is passed on. */
  async readExampleProjectAssets(): Promise<ExampleAsset[]> {
    const resources = await this.platform.resourceDir();
    const assets: ExampleAsset[] = [];
    for (const { fileName, displayName } of EXAMPLE_PROJECT_FILES) {
      const path = await this.platform.join(resources, 'example-project', fileName);
      assets.push({ name: displayName, bytes: await this.platform.readFile(path) });
    }
    return assets;
  }

  /** The project file handed over by the shell, once; a failed command counts as none. */
  async takePendingOpenFile(): Promise<string | null> {
    try {
      const path = await this.platform.takePendingOpenFile();
      return typeof path === 'string' ? path : null;
    } catch (error) {
      this.logger.error('Falha ao checar arquivo pendente de abertura', { error: describe(error) });
      return null;
    }
  }

  /** Answers at once; the listening is set up meanwhile and ends with the answer's call. */
  onOpenFile(handler: (path: string) => void): () => void {
    let ended = false;
    let release: (() => unknown) | null = null;
    const releaseQuietly = (stop: () => unknown) => {
      void Promise.resolve()
        .then(stop)
        .catch(() => {});
    };
    this.platform
      .listen(OPEN_FILE_EVENT, (payload) => {
        if (!ended && typeof payload === 'string') handler(payload);
      })
      .then(
        (stop) => {
          if (ended) releaseQuietly(stop);
          else release = stop;
        },
        (error) => this.logger.error('Falha ao escutar evento de abrir arquivo', { error: describe(error) }),
      );
    return () => {
      if (ended) return;
      ended = true;
      if (release) releaseQuietly(release);
      release = null;
    };
  }

  async promptSaveLocation(defaultPath: string, extension: string): Promise<string | null> {
    const ext = extension.replace(/^\./, '');
    const filter: FileDialogFilter =
      ext === 'ovp'
        ? { name: 'Projeto do orvane', extensions: ['ovp'] }
        : { name: 'Exportação completa do orvane', extensions: [ext] };
    let answer: unknown;
    try {
      answer = await this.platform.saveDialog({ defaultPath, filters: [filter] });
    } catch (error) {
      this.logger.error('Falha ao abrir o diálogo de salvar', { error: describe(error) });
      throw error;
    }
    const path = typeof answer === 'string' ? answer : null;
    this.logger.info(path ? 'Local de salvamento escolhido' : 'Diálogo de salvar cancelado', { path });
    return path;
  }

  async promptOpenLocation(): Promise<string | null> {
    let answer: unknown;
    try {
      answer = await this.platform.openDialog({
        multiple: false,
        directory: false,
        filters: [{ name: 'orvane', extensions: ['ovp', 'ove'] }],
      });
    } catch (error) {
      this.logger.error('Falha ao abrir o diálogo de abrir arquivo', { error: describe(error) });
      throw error;
    }
    const path = typeof answer === 'string' ? answer : null;
    this.logger.info(path ? 'Arquivo escolhido para abrir' : 'Diálogo de abrir cancelado', { path });
    return path;
  }

  private async recentPath(): Promise<string> {
    return this.platform.join(await ensureAppDataDir(this.platform), RECENT_FILE);
  }

  private updateRecent(
    change: (list: RecentProject[]) => RecentProject[],
    failure: { message: string; path: string },
  ): Promise<void> {
    const run = async () => {
      try {
        const next = change(await this.listRecent());
        await this.platform.writeTextFile(await this.recentPath(), JSON.stringify(next));
      } catch (error) {
        this.logger.error(failure.message, { path: failure.path, error: describe(error) });
      }
    };
    const done = this.recentUpdates.then(run);
    this.recentUpdates = done;
    return done;
  }
}

/** A project file read from the disk, as a zip file is described. */
export interface ReadProjectFile extends ProjectFile {
  readonly type: string;
}

/**
 * The bytes read, handed on as they are: a File made of them, then read again, would hold two
 * more copies of an archive that can be hundreds of megabytes.
 */
function readProjectFileOf(bytes: Uint8Array, name: string): ReadProjectFile {
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
  return {
    name,
    size: bytes.byteLength,
    type: 'application/zip',
    arrayBuffer: async () => (whole ? (bytes.buffer as ArrayBuffer) : bytes.slice().buffer),
  };
}
