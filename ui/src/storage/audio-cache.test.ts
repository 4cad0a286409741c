// @vitest-environment node
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppError } from '../model/app-error';
import { AudioCache } from './audio-cache';
import { humanCacheFileName } from './human-cache-file-name';
import { DiskDesktopPlatform } from './testing/disk-desktop-platform';
import { RecordingLogger } from './testing/recording-logger';

const bytesOf = (text: string) => new TextEncoder().encode(text);
const sha256 = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');

let root: string;
let fs: DiskDesktopPlatform;
let logger: RecordingLogger;
let cache: AudioCache;
const cacheDir = () => join(root, 'audio-cache');

beforeEach(() => {
  root = mkdtempSync(join(tmpdir(), 'orvane-cache-'));
  fs = new DiskDesktopPlatform(root);
  logger = new RecordingLogger();
  cache = new AudioCache({ logger, fs });
});
afterEach(() => rmSync(root, { recursive: true, force: true }));

describe('the audio cache', () => {
  it('stores each file once under its readable name and answers isNew false after that', async () => {
    const audio = bytesOf('RIFF applause');
    const hash = sha256(audio);
    await expect(cache.cacheAudio(audio, '.mp3', 'Aplausos')).resolves.toEqual({ hash, isNew: true });
    await expect(cache.cacheAudio(audio.slice().buffer, '.mp3', 'Outro nome')).resolves.toEqual({ hash, isNew: false });
    expect(readdirSync(cacheDir())).toEqual([`Aplausos [${hash.slice(0, 12)}].mp3`]);
    expect(readFileSync(join(cacheDir(), `Aplausos [${hash.slice(0, 12)}].mp3`))).toEqual(Buffer.from(audio));
    expect(logger.entries).toEqual([
      { level: 'info', message: 'Áudio adicionado ao cache deduplicado', context: { hash, ext: '.mp3', bytes: audio.length } },
    ]);
    await expect(cache.read(hash, '.mp3')).resolves.toEqual(audio);
  });

  it.each([
    ['Aplausos', 'Aplausos'],
    ['', 'audio'],
    ['   ', 'audio'],
    ['/:*?"<>|\\', '_'],
    ['  Cena 1: "Entrada"  ', 'Cena 1_ _Entrada_'],
  ])('names %j as %j before the bracketed digits', (displayName, expected) => {
    expect(humanCacheFileName(displayName, 'a'.repeat(64), '.wav')).toBe(`${expected} [aaaaaaaaaaaa].wav`);
  });

  it('treats the same bytes under another extension as another file', async () => {
    const audio = bytesOf('same bytes');
    const { hash } = await cache.cacheAudio(audio, '.wav', 'Trovão');
    await expect(cache.findCachedPath(hash, '.mp3')).resolves.toBeNull();
    await expect(cache.has(hash, '.wav')).resolves.toBe(true);
    await expect(cache.read(hash, '.mp3')).rejects.toEqual(new AppError('audio.cacheMiss', { hash, ext: '.mp3' }));
    expect(logger.entries.at(-1)).toEqual({
      level: 'error',
      message: 'Falha ao ler áudio do cache deduplicado',
      context: { hash, ext: '.mp3', error: 'cacheMiss' },
    });
    // Letter case of the extension counts too.
    await expect(cache.findCachedPath(hash, '.WAV')).resolves.toBeNull();
  });

  it('finds a file the operator renamed, by its bracketed digits and extension', async () => {
    const audio = bytesOf('doorbell');
    const { hash } = await cache.cacheAudio(audio, '.mp3', 'Campainha');
    const tag = `[${hash.slice(0, 12)}].mp3`;
    renameSync(join(cacheDir(), `Campainha ${tag}`), join(cacheDir(), `Porta da frente ${tag}`));
    await expect(cache.findCachedPath(hash, '.mp3')).resolves.toBe(join(cacheDir(), `Porta da frente ${tag}`));
    await expect(cache.read(hash, '.mp3')).resolves.toEqual(audio);
    await expect(cache.cacheAudio(audio, '.mp3', 'Campainha')).resolves.toEqual({ hash, isNew: false });
    expect(readdirSync(cacheDir())).toHaveLength(1);
  });

  it('serves a file named in the earlier form, the whole hash, without writing a second copy', async () => {
    const audio = bytesOf('old rain');
    const hash = sha256(audio);
    mkdirSync(cacheDir());
    writeFileSync(join(cacheDir(), `${hash}.ogg`), audio);
    await expect(cache.read(hash, '.ogg')).resolves.toEqual(audio);
    await expect(cache.cacheAudio(audio, '.ogg', 'Chuva')).resolves.toEqual({ hash, isNew: false });
    expect(readdirSync(cacheDir())).toEqual([`${hash}.ogg`]);
  });

  it('asks the shell for its folder once and lists it once for many lookups by readable name', async () => {
    const audio = bytesOf('thunder');
    const { hash } = await cache.cacheAudio(audio, '.wav', 'Trovão');
    const old = bytesOf('old thunder');
    writeFileSync(join(cacheDir(), `${sha256(old)}.wav`), old);
    await cache.read(hash, '.wav');
    const spies = (['appDataDir', 'join', 'mkdir', 'exists', 'readDir', 'readFile'] as const).map((name) => vi.spyOn(fs, name));
    await cache.cacheAudio(audio, '.wav', 'Trovão');
    await cache.read(hash, '.wav');
    await cache.read(sha256(old), '.wav');
    // The write's lookup checks the listed name on the disk; the reads read the listed names
    // straight away, whichever form of name they have. No path is asked of the shell: the
    // folder's was joined once, by the first read.
    expect(spies.map((spy) => spy.mock.calls.length)).toEqual([0, 0, 0, 1, 0, 2]);

    // A listed file that has gone since is looked for in a fresh listing.
    renameSync(join(cacheDir(), humanCacheFileName('Trovão', hash, '.wav')), join(cacheDir(), `Renomeado [${hash.slice(0, 12)}].wav`));
    await expect(cache.read(hash, '.wav')).resolves.toEqual(audio);
    // And one deleted since is a miss, as any other.
    rmSync(join(cacheDir(), `${sha256(old)}.wav`));
    await expect(cache.read(sha256(old), '.wav')).rejects.toEqual(new AppError('audio.cacheMiss', { hash: sha256(old), ext: '.wav' }));

    // Removed while the program runs: the next file written makes it again.
    rmSync(cacheDir(), { recursive: true });
    const other = bytesOf('rain');
    await expect(cache.cacheAudio(other, '.wav', 'Chuva')).resolves.toMatchObject({ isNew: true });
    await expect(cache.read(sha256(other), '.wav')).resolves.toEqual(other);
  });

  it('sums only the plain files directly in its folder', async () => {
    await expect(cache.getTotalSize()).resolves.toBe(0);
    await cache.cacheAudio(bytesOf('12345'), '.mp3', 'a');
    await cache.cacheAudio(bytesOf('123'), '.mp3', 'b');
    mkdirSync(join(cacheDir(), 'sub'));
    writeFileSync(join(cacheDir(), 'sub', 'inner.mp3'), 'not counted');
    await expect(cache.getTotalSize()).resolves.toBe(8);
    await expect(cache.getDirPath()).resolves.toBe(cacheDir());
  });

  it('takes a folder it cannot list as holding nothing, with a warning', async () => {
    fs.failures.readDir = 'forbidden: refused';
    const audio = bytesOf('wind');
    const hash = sha256(audio);
    await expect(cache.findCachedPath(hash, '.mp3')).resolves.toBeNull();
    expect(logger.entries[0]).toEqual({
      level: 'warn',
      message: 'Falha ao escanear o cache de áudio por nome legível',
      context: { hash, ext: '.mp3', error: 'forbidden: refused' },
    });
    await expect(cache.cacheAudio(audio, '.mp3', 'Vento')).resolves.toEqual({ hash, isNew: true });
    // Sizing passes the same failure on.
    await expect(cache.getTotalSize()).rejects.toBe('forbidden: refused');
  });

  it('logs a file that cannot be read and passes the very failure on', async () => {
    const { hash } = await cache.cacheAudio(bytesOf('bell'), '.mp3', 'Sino');
    const failure = new Error('io_error: disk gone');
    fs.failures.readFile = failure;
    await expect(cache.read(hash, '.mp3')).rejects.toBe(failure);
    expect(logger.entries.at(-1)).toEqual({
      level: 'error',
      message: 'Falha ao ler áudio do cache deduplicado',
      context: { hash, ext: '.mp3', error: 'io_error: disk gone' },
    });
  });

  it('passes a failed write on without logging it', async () => {
    fs.failures.writeFile = 'no_space: full';
    await expect(cache.cacheAudio(bytesOf('x'), '.mp3', 'x')).rejects.toBe('no_space: full');
    expect(logger.entries).toEqual([]);
  });
});

describe('the names of the cache', () => {
  const hash = 'f'.repeat(64);
  const bytes = (text: string) => new TextEncoder().encode(text).length;

  it.each([
    ['a 240-letter name', 'L'.repeat(240), '.mp3'],
    ['a 130-letter accented Portuguese name', 'Canção da Ilusão à Beira-Mar, São João '.repeat(4).slice(0, 130), '.flac'],
    ['a name of four-byte characters', '🎭'.repeat(80), '.wav'],
  ])('cut %s on a character boundary to fit 255 bytes, and cache it', async (_what, displayName, extension) => {
    const name = humanCacheFileName(displayName, hash, extension);
    expect(bytes(name)).toBeLessThanOrEqual(255);
    expect(name.endsWith(` [${hash.slice(0, 12)}]${extension}`)).toBe(true);
    const kept = name.slice(0, name.length - ` [${hash.slice(0, 12)}]${extension}`.length);
    expect(displayName.startsWith(kept)).toBe(true);
    expect(kept.length).toBeGreaterThan(20);
    expect(new TextDecoder('utf-8', { fatal: true }).decode(new TextEncoder().encode(name))).toBe(name);

    const audio = bytesOf(`audio of ${displayName}`);
    const { hash: written } = await cache.cacheAudio(audio, extension, displayName);
    await expect(cache.read(written, extension)).resolves.toEqual(audio);
    expect(readdirSync(cacheDir())).toEqual([humanCacheFileName(displayName, written, extension)]);
  });

  it('keeps a short name whole', () => {
    expect(humanCacheFileName('Sino de Cena', hash, '.mp3')).toBe(`Sino de Cena [${hash.slice(0, 12)}].mp3`);
  });

  it('leaves a write\'s temporary file out of the size', async () => {
    await cache.cacheAudio(bytesOf('12345'), '.mp3', 'a');
    writeFileSync(join(cacheDir(), '.b [0123456789ab].mp3.Ab12cD.orvane-tmp'), 'half a write');
    writeFileSync(join(cacheDir(), '.hidden.mp3'), '123');
    await expect(cache.getTotalSize()).resolves.toBe(8);
  });
});
