// @vitest-environment node
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AudioCache } from './audio-cache';
import { DesktopProjectStore } from './desktop-project-store';
import { humanCacheFileName } from './human-cache-file-name';
import type { RecentProject } from './recent-project';
import { DiskDesktopPlatform } from './testing/disk-desktop-platform';
import { RecordingLogger } from './testing/recording-logger';

const REPO_ROOT = join(__dirname, '../../..');

let root: string;
let platform: DiskDesktopPlatform;
let logger: RecordingLogger;
let store: DesktopProjectStore;
const recentFile = () => join(root, 'recent-projects.json');
const entry = (path: string, extra: Partial<RecentProject> = {}): RecentProject => ({
  path,
  name: `Show ${path}`,
  color: '#e8593a',
  lastOpenedAt: '2025-01-02T03:04:05.678Z',
  ...extra,
});
const paths = async () => (await store.listRecent()).map((e) => e.path);

beforeEach(() => {
  root = mkdtempSync(join(tmpdir(), 'orvane-store-'));
  platform = new DiskDesktopPlatform(root);
  logger = new RecordingLogger();
  store = new DesktopProjectStore({ logger, audioCache: new AudioCache({ logger, fs: platform }), platform });
});
afterEach(() => rmSync(root, { recursive: true, force: true }));

describe('the recent-projects list', () => {
  it.each([
    { content: null, logged: [] },
    { content: '{"path":"/a.ovp"}', logged: [] },
    { content: '"a list?"', logged: [] },
    { content: '[{"path":"/a.ovp"', logged: ['Falha ao ler a lista de projetos recentes'] },
    { content: '', logged: ['Falha ao ler a lista de projetos recentes'] },
  ])('is empty for the file $content, logging $logged', async ({ content, logged }) => {
    if (content !== null) writeFileSync(recentFile(), content);
    await expect(store.listRecent()).resolves.toEqual([]);
    expect(logger.messages('error')).toEqual(logged);
  });

  it('moves a touched entry to the top with its new fields, once per path, written compactly', async () => {
    await store.touchRecent(entry('/shows/a.ovp'));
    await store.touchRecent(entry('/shows/b.ovp'));
    await store.touchRecent(entry('/shows/a.ovp', { name: 'Estreia', lastOpenedAt: '2025-02-01T00:00:00.000Z' }));
    const list = await store.listRecent();
    expect(list.map((e) => [e.path, e.name])).toEqual([
      ['/shows/a.ovp', 'Estreia'],
      ['/shows/b.ovp', 'Show /shows/b.ovp'],
    ]);
    expect(readFileSync(recentFile(), 'utf8')).toBe(JSON.stringify(list));
    expect(logger.entries).toEqual([]);
  });

  it('keeps the newest 20 distinct paths, letter case counting', async () => {
    for (let i = 1; i <= 21; i++) await store.touchRecent(entry(`/shows/${i}.ovp`));
    const list = await paths();
    expect(list).toHaveLength(20);
    expect(list[0]).toBe('/shows/21.ovp');
    expect(list).not.toContain('/shows/1.ovp');

    await store.touchRecent(entry('/shows/Show.ovp'));
    await store.touchRecent(entry('/shows/show.ovp'));
    expect((await paths()).slice(0, 2)).toEqual(['/shows/show.ovp', '/shows/Show.ovp']);
  });

  it('writes back the fields it does not know, as they came', async () => {
    writeFileSync(recentFile(), JSON.stringify([{ ...entry('/a.ovp'), pinned: true, tags: ['x'] }, 7, null]));
    const [first] = await store.listRecent();
    await store.touchRecent({ ...first, lastOpenedAt: '2026-01-01T00:00:00.000Z' });
    expect(JSON.parse(readFileSync(recentFile(), 'utf8'))).toEqual([
      { ...entry('/a.ovp'), pinned: true, tags: ['x'], lastOpenedAt: '2026-01-01T00:00:00.000Z' },
      7,
      null,
    ]);
  });

  it('replaces an unreadable file with a list of the one touched entry', async () => {
    writeFileSync(recentFile(), 'not json at all');
    await store.touchRecent(entry('/a.ovp'));
    expect(await paths()).toEqual(['/a.ovp']);
    expect(logger.messages('error')).toEqual(['Falha ao ler a lista de projetos recentes']);
  });

  it('rewrites the list unchanged when removing a path that is not listed, creating it when missing', async () => {
    await store.removeRecent('/nowhere.ovp');
    expect(readFileSync(recentFile(), 'utf8')).toBe('[]');
    await store.touchRecent(entry('/a.ovp'));
    await store.touchRecent(entry('/b.ovp'));
    await store.removeRecent('/A.ovp');
    expect(await paths()).toEqual(['/b.ovp', '/a.ovp']);
    await store.removeRecent('/a.ovp');
    expect(await paths()).toEqual(['/b.ovp']);
  });

  it('runs overlapping updates one after the other, so none is lost', async () => {
    await Promise.all([1, 2, 3, 4, 5].map((i) => store.touchRecent(entry(`/${i}.ovp`))).concat(store.removeRecent('/3.ovp')));
    expect(await paths()).toEqual(['/5.ovp', '/4.ovp', '/2.ovp', '/1.ovp']);
  });

  it('logs a failed update and does not pass it on', async () => {
    platform.failures.writeTextFile = 'forbidden: outside';
    await expect(store.touchRecent(entry('/a.ovp'))).resolves.toBeUndefined();
    await expect(store.removeRecent('/a.ovp')).resolves.toBeUndefined();
    expect(logger.entries.map((e) => [e.message, e.context])).toEqual([
      ['Falha ao atualizar a lista de projetos recentes', { path: '/a.ovp', error: 'forbidden: outside' }],
      ['Falha ao remover projeto da lista de recentes', { path: '/a.ovp', error: 'forbidden: outside' }],
    ]);
  });
});

describe('project files', () => {
  it('are read as a zip file object named by the path and written whole', async () => {
    const path = join(root, 'Noite de Estreia.ovp');
    await store.writeProjectFile(path, new Uint8Array([80, 75, 3, 4]));
    const file = await store.readProjectFile(path);
    expect([file.name, file.type, [...new Uint8Array(await file.arrayBuffer())]]).toEqual([
      'Noite de Estreia.ovp',
      'application/zip',
      [80, 75, 3, 4],
    ]);
    expect(logger.entries.map((e) => [e.level, e.message, e.context])).toEqual([
      ['info', 'Arquivo de projeto salvo no disco', { path, bytes: 4 }],
      ['info', 'Arquivo de projeto lido do disco', { path, bytes: 4 }],
    ]);
  });

  it('hand on the bytes read without copying them, and only the file’s own part of a larger buffer', async () => {
    const path = join(root, 'Grande.ove');
    writeFileSync(path, new Uint8Array(64 << 10).fill(9));
    const whole = await store.readProjectFile(path);
    expect(await whole.arrayBuffer()).toBe(await whole.arrayBuffer());
    expect(whole.size).toBe(64 << 10);

    vi.spyOn(platform, 'readFile').mockResolvedValue(new Uint8Array([0, 80, 75, 3, 4, 0]).subarray(1, 5));
    const part = await store.readProjectFile(path);
    expect([part.size, [...new Uint8Array(await part.arrayBuffer())]]).toEqual([4, [80, 75, 3, 4]]);
  });

  it('ask for what their tracks\' reads from the cache need while the file itself is read', async () => {
    const audio = new TextEncoder().encode('thunder');
    const hash = createHash('sha256').update(audio).digest('hex');
    mkdirSync(join(root, 'audio-cache'));
    writeFileSync(join(root, 'audio-cache', humanCacheFileName('Trovão', hash, '.wav')), audio);
    const path = join(root, 'Estreia.ovp');
    writeFileSync(path, new Uint8Array([80, 75, 3, 4]));
    const spies = (['appDataDir', 'join', 'mkdir', 'readDir', 'basename'] as const).map((name) => vi.spyOn(platform, name));
    let answer!: () => void;
    const held = new Promise<void>((resolve) => (answer = resolve));
    const readFile = platform.readFile.bind(platform);
    vi.spyOn(platform, 'readFile').mockImplementation(async (asked) => {
      if (asked === path) await held;
      return readFile(asked);
    });

    const reading = store.readProjectFile(path);
    // The folder, its listing, the form of its paths and the file's name, before the file's answer.
    await vi.waitFor(() => expect(spies.map((spy) => spy.mock.calls.length)).toEqual([1, 2, 1, 1, 1]));
    expect(spies[3].mock.calls).toEqual([[join(root, 'audio-cache')]]);
    answer();
    expect((await reading).name).toBe('Estreia.ovp');
    // The first track's read asks the shell for nothing but its bytes.
    for (const spy of spies) spy.mockClear();
    await expect(store.readCachedAudio(hash, '.wav')).resolves.toEqual(audio);
    expect(spies.map((spy) => spy.mock.calls.length)).toEqual([0, 0, 0, 0, 0]);
  });

  it('pass a failure on after its log line', async () => {
    const missing = join(root, 'missing.ovp');
    await expect(store.readProjectFile(missing)).rejects.toThrow();
    platform.failures.writeFile = 'forbidden: not granted';
    await expect(store.writeProjectFile('/etc/x.ovp', new Uint8Array(1))).rejects.toBe('forbidden: not granted');
    expect(logger.entries.map((e) => [e.level, e.message, e.context?.path])).toEqual([
      ['error', 'Falha ao ler arquivo de projeto do disco', missing],
      ['error', 'Falha ao salvar arquivo de projeto no disco', '/etc/x.ovp'],
    ]);
  });

  it('answer false for a path the shell will not test, after an error line', async () => {
    await expect(store.pathExists(join(root, 'nothing.ovp'))).resolves.toBe(false);
    expect(logger.entries).toEqual([]);
    platform.failures.exists = 'forbidden: outside the scope';
    await expect(store.pathExists('/media/usb/show.ovp')).resolves.toBe(false);
    expect(logger.entries).toEqual([
      {
        level: 'error',
        message: 'Falha ao checar se o arquivo existe',
        context: { path: '/media/usb/show.ovp', error: 'forbidden: outside the scope' },
      },
    ]);
  });
});

describe('dialogs', () => {
  it.each([
    { extension: 'ovp', filter: { name: 'Projeto do orvane', extensions: ['ovp'] } },
    { extension: 'ove', filter: { name: 'Exportação completa do orvane', extensions: ['ove'] } },
  ])('offer the one filter for .$extension and log the choice', async ({ extension, filter }) => {
    platform.dialogAnswer = `/shows/Estreia.${extension}`;
    await expect(store.promptSaveLocation(`Estreia.${extension}`, extension)).resolves.toBe(`/shows/Estreia.${extension}`);
    expect(platform.dialogs).toEqual([{ kind: 'save', options: { defaultPath: `Estreia.${extension}`, filters: [filter] } }]);
    expect(logger.entries).toEqual([
      { level: 'info', message: 'Local de salvamento escolhido', context: { path: `/shows/Estreia.${extension}` } },
    ]);
  });

  it('give null when cancelled, or when the open dialog answers anything but one text', async () => {
    platform.dialogAnswer = null;
    await expect(store.promptSaveLocation('x.ovp', 'ovp')).resolves.toBeNull();
    await expect(store.promptOpenLocation()).resolves.toBeNull();
    platform.dialogAnswer = ['/a.ovp', '/b.ovp'];
    await expect(store.promptOpenLocation()).resolves.toBeNull();
    platform.dialogAnswer = '/a.ove';
    await expect(store.promptOpenLocation()).resolves.toBe('/a.ove');
    expect(platform.dialogs[1].options).toEqual({
      multiple: false,
      directory: false,
      filters: [{ name: 'orvane', extensions: ['ovp', 'ove'] }],
    });
    expect(logger.entries.map((e) => [e.message, e.context])).toEqual([
      ['Diálogo de salvar cancelado', { path: null }],
      ['Diálogo de abrir cancelado', { path: null }],
      ['Diálogo de abrir cancelado', { path: null }],
      ['Arquivo escolhido para abrir', { path: '/a.ove' }],
    ]);
  });

  it('pass a failing dialog on after its log line', async () => {
    platform.failures.saveDialog = 'no display';
    platform.failures.openDialog = 'no display';
    await expect(store.promptSaveLocation('x.ovp', 'ovp')).rejects.toBe('no display');
    await expect(store.promptOpenLocation()).rejects.toBe('no display');
    expect(logger.messages('error')).toEqual([
      'Falha ao abrir o diálogo de salvar',
      'Falha ao abrir o diálogo de abrir arquivo',
    ]);
  });
});

describe('the hand-over from the shell', () => {
  it('answers the pending file once, and a failed command as none', async () => {
    platform.pending = ['/shows/a.ovp'];
    await expect(store.takePendingOpenFile()).resolves.toBe('/shows/a.ovp');
    await expect(store.takePendingOpenFile()).resolves.toBeNull();
    platform.failures.takePendingOpenFile = 'command take_pending_open_file not found';
    await expect(store.takePendingOpenFile()).resolves.toBeNull();
    expect(logger.messages('error')).toEqual(['Falha ao checar arquivo pendente de abertura']);
  });

  it('delivers "open-file" until unsubscribed', async () => {
    const got: string[] = [];
    const stop = store.onOpenFile((path) => got.push(path));
    await Promise.resolve();
    await Promise.resolve();
    platform.emit('open-file', '/a.ovp');
    stop();
    await Promise.resolve();
    platform.emit('open-file', '/b.ovp');
    expect(got).toEqual(['/a.ovp']);
    expect(platform.released).toEqual(['open-file']);
  });

  it('never calls a handler unsubscribed before the listening was set up, and releases it', async () => {
    const got: string[] = [];
    store.onOpenFile((path) => got.push(path))();
    await new Promise((r) => setTimeout(r, 0));
    platform.emit('open-file', '/a.ovp');
    expect(got).toEqual([]);
    expect(platform.released).toEqual(['open-file']);
  });

  it('logs a listening that cannot be set up', async () => {
    platform.failures.listen = 'forbidden: not granted';
    store.onOpenFile(() => {});
    await new Promise((r) => setTimeout(r, 0));
    expect(logger.entries).toEqual([
      { level: 'error', message: 'Falha ao escutar evento de abrir arquivo', context: { error: 'forbidden: not granted' } },
    ]);
  });
});

describe('the rest of the desktop', () => {
  it('reads the ten example files in their order, with their shown names', async () => {
    platform.resources = REPO_ROOT;
    const assets = await store.readExampleProjectAssets();
    expect(assets.map((a) => a.name)).toEqual([
      'Sino de Cena.mp3',
      'Aplausos.mp3',
      'Chuva (loop).mp3',
      'Batida na Porta.mp3',
      'Campainha.mp3',
      'Relógio.mp3',
      'Vento (loop).mp3',
      'Apito.mp3',
      'Beethoven - Para Elisa.mp3',
      'Mozart - Sonata em Lá Maior (Allegretto).mp3',
    ]);
    expect(assets[5].bytes).toEqual(new Uint8Array(readFileSync(join(REPO_ROOT, 'example-project/Relogio.mp3'))));
    // Every one is an MP3 file (its tag header first).
    for (const asset of assets) expect(new TextDecoder().decode(asset.bytes.slice(0, 3))).toBe('ID3');
  });

  it('passes a missing example file on', async () => {
    platform.resources = root;
    await expect(store.readExampleProjectAssets()).rejects.toThrow();
    expect(logger.entries).toEqual([]);
  });

  it('shows the cache folder and its size, and size 0 after a failure', async () => {
    await store.cacheAudio(new Uint8Array([1, 2, 3]), '.mp3', 'Apito');
    const path = join(root, 'audio-cache');
    await expect(store.getAudioCacheInfo()).resolves.toEqual({ path, totalBytes: 3 });
    platform.failures.size = 'io_error';
    await expect(store.getAudioCacheInfo()).resolves.toEqual({ path, totalBytes: 0 });
    expect(logger.messages('error')).toEqual(['Falha ao calcular o tamanho do cache de áudio']);
    await store.openAudioCacheFolder();
    expect(platform.opened).toEqual([path]);
  });

  it('swallows failures of links, folders and the file manager after logging them', async () => {
    platform.failures.openUrl = 'forbidden: scheme';
    platform.failures.openPath = 'no program';
    platform.failures.revealItemInDir = 'not_found: gone';
    await store.openExternalUrl('ftp://x');
    await store.openAudioCacheFolder();
    await store.revealInFileExplorer('/gone.ovp');
    expect(logger.entries.map((e) => [e.message, e.context])).toEqual([
      ['Falha ao abrir link externo', { url: 'ftp://x', error: 'forbidden: scheme' }],
      ['Falha ao abrir a pasta do cache de áudio', { error: 'no program' }],
      ['Falha ao mostrar arquivo no explorador', { path: '/gone.ovp', error: 'not_found: gone' }],
    ]);
    expect(existsSync(join(root, 'audio-cache'))).toBe(true);
  });
});
