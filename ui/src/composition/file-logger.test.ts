// @vitest-environment node
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FileLogger } from './file-logger';
import { DiskAppDataFileSystem } from '../storage/testing/disk-app-data-file-system';

let root = '';
let logFile = '';

beforeEach(() => {
  root = mkdtempSync(join(tmpdir(), 'orvane-log-'));
  logFile = join(root, 'logs', 'app.log');
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  rmSync(root, { recursive: true, force: true });
});

/** An old run's log: `lines` entries, with an empty line after every `emptyEvery`-th one. */
function writeOldLog(count: number, empty = 0): string[] {
  const lines = Array.from({ length: count }, (_, i) => `{"old":${i}}`);
  const pieces: string[] = [];
  const emptyEvery = empty > 0 ? Math.floor(count / empty) : Infinity;
  let emptiesLeft = empty;
  lines.forEach((line, i) => {
    pieces.push(line);
    if ((i + 1) % emptyEvery === 0 && emptiesLeft-- > 0) pieces.push('');
  });
  mkdirSync(join(root, 'logs'), { recursive: true });
  writeFileSync(logFile, `${pieces.join('\n')}\n`);
  return lines;
}

const fileText = () => readFileSync(logFile, 'utf8');
const fileLines = () => fileText().split('\n').slice(0, -1);
const parsed = () => fileLines().map((line) => JSON.parse(line));

describe('FileLogger trim at the run’s first entry', () => {
  it.each([
    { old: 2000, empty: 0, rewritten: false },
    { old: 2001, empty: 0, rewritten: true },
    { old: 1990, empty: 40, rewritten: false }, // 2,030 lines, 40 of them empty
    { old: 2490, empty: 10, rewritten: true }, // 2,500 lines, 10 of them empty
  ])('$old non-empty lines and $empty empty ones: rewritten $rewritten', async ({ old, empty, rewritten }) => {
    const oldLines = writeOldLog(old, empty);
    const before = fileText();
    const logger = new FileLogger(new DiskAppDataFileSystem(root));
    logger.info('Aplicativo iniciado');
    await logger.readAll();

    const text = fileText();
    if (rewritten) {
      expect(fileLines().slice(0, -1)).toEqual(oldLines.slice(-2000));
      expect(fileLines()).toHaveLength(2001);
    } else {
      expect(text.startsWith(before)).toBe(true);
      expect(text.split('\n').filter((line) => line === '')).toHaveLength(empty + 1); // the final line feed
    }
    expect(JSON.parse(fileLines().at(-1)!)).toMatchObject({ level: 'info', message: 'Aplicativo iniciado' });
  });

  it('with no log file and no "logs" folder, the first entry makes both and trims nothing', async () => {
    const fs = new DiskAppDataFileSystem(root);
    const rewrite = vi.spyOn(fs, 'writeTextFile');
    const logger = new FileLogger(fs);
    logger.warn('Primeira entrada', { n: 1 });
    await logger.readAll();
    expect(statSync(join(root, 'logs')).isDirectory()).toBe(true);
    expect(parsed()).toEqual([{ timestamp: expect.any(String), level: 'warn', message: 'Primeira entrada', context: { n: 1 } }]);
    expect(rewrite.mock.calls.every(([, , options]) => options?.append === true)).toBe(true);
  });

  it('never trims twice in one run, however large the file grows', async () => {
    const logger = new FileLogger(new DiskAppDataFileSystem(root));
    logger.info('um');
    await logger.readAll();
    writeFileSync(logFile, `${Array.from({ length: 3000 }, (_, i) => `{"big":${i}}`).join('\n')}\n`);
    logger.info('dois');
    expect((await logger.readAll()).split('\n')).toHaveLength(3002);
  });

  it('keeps the order of the calls while the trim is under way', async () => {
    const oldLines = writeOldLog(2500);
    const fs = new DiskAppDataFileSystem(root);
    const read = fs.readTextFile.bind(fs);
    // A slow read keeps the trim busy while more entries arrive.
    vi.spyOn(fs, 'readTextFile').mockImplementation(async (path) => {
      await new Promise((resolve) => setTimeout(resolve, 30));
      return read(path);
    });
    const logger = new FileLogger(fs);
    for (let i = 0; i < 25; i++) logger.info(`entrada ${i}`);
    const snapshot = logger.readAll();
    logger.error('depois da leitura');

    const copied = (await snapshot).split('\n').slice(0, -1);
    expect(copied.slice(0, 2000)).toEqual(oldLines.slice(-2000));
    expect(copied.slice(2000).map((line) => JSON.parse(line).message)).toEqual(Array.from({ length: 25 }, (_, i) => `entrada ${i}`));
    await logger.readAll();
    expect(JSON.parse(fileLines().at(-1)!).message).toBe('depois da leitura');
    expect(fileLines()).toHaveLength(2026);
  });

  it('drops a failing trim silently, does not retry it, and still appends', async () => {
    writeOldLog(2500);
    const fs = new DiskAppDataFileSystem(root);
    const read = vi.spyOn(fs, 'readTextFile').mockRejectedValueOnce(new Error('EIO'));
    const logger = new FileLogger(fs);
    logger.info('um');
    logger.info('dois');
    const text = await logger.readAll();
    expect(text.split('\n')).toHaveLength(2503);
    expect(read).toHaveBeenCalledTimes(2); // the failed trim, then readAll
    expect(console.error).not.toHaveBeenCalled();
  });
});

describe('FileLogger lines', () => {
  it('writes one compact JSON line per entry, keys in order, context only when one was passed', async () => {
    const logger = new FileLogger(new DiskAppDataFileSystem(root));
    logger.info('sem contexto');
    logger.info('contexto nulo', null);
    logger.warn('contexto vazio', {});
    logger.error('quebra\nde linha', { path: 'C:\\shows\\a\r\nb.ovp', count: 2 });
    await logger.readAll();

    const text = fileText();
    expect(text).not.toContain('\r');
    const lines = fileLines();
    expect(lines).toHaveLength(4);
    expect(lines[0]).toMatch(/^\{"timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z","level":"info","message":"sem contexto"\}$/);
    expect(lines[1]).not.toContain('"context":');
    expect(lines[2]).toMatch(/,"message":"contexto vazio","context":\{\}\}$/);
    expect(JSON.parse(lines[3])).toEqual({
      timestamp: expect.any(String),
      level: 'error',
      message: 'quebra\nde linha',
      context: { path: 'C:\\shows\\a\r\nb.ovp', count: 2 },
    });
  });

  it('echoes each entry on the console channel of its level, before the write', async () => {
    const logger = new FileLogger(new DiskAppDataFileSystem(root));
    logger.info('i', { a: 1 });
    logger.warn('w');
    logger.error('e', null);
    expect(console.log).toHaveBeenCalledWith('[info] i', { a: 1 });
    expect(console.warn).toHaveBeenCalledWith('[warn] w', '');
    expect(console.error).toHaveBeenCalledWith('[error] e', '');
    expect(existsSync(logFile)).toBe(false);
    await logger.readAll(); // let the writes land before the folder is removed
  });
});

describe('FileLogger failures', () => {
  it('reports a failed write only on the console, loses that entry and tries the next afresh', async () => {
    writeFileSync(join(root, 'logs'), 'a file where the folder should be');
    const logger = new FileLogger(new DiskAppDataFileSystem(root));
    expect(() => logger.info('perdida')).not.toThrow();
    expect(await logger.readAll()).toBe('');
    expect(console.error).toHaveBeenCalledWith('Falha ao gravar log:', expect.any(Error));

    unlinkSync(join(root, 'logs'));
    logger.info('gravada');
    expect((await logger.readAll()).split('\n').slice(0, -1).map((line) => JSON.parse(line).message)).toEqual(['gravada']);
  });

  it('appends each later entry in one call, and makes the folder again when it was removed meanwhile', async () => {
    const fs = new DiskAppDataFileSystem(root);
    const logger = new FileLogger(fs);
    logger.info('primeira');
    await logger.readAll();
    const calls = ['appDataDir', 'join', 'mkdir', 'exists', 'readTextFile', 'writeTextFile'] as const;
    const spies = calls.map((name) => vi.spyOn(fs, name));
    logger.info('segunda');
    logger.info('terceira');
    await logger.readAll();
    // The folder and file are looked up once, by the read; each entry is one append.
    expect(spies.map((spy) => spy.mock.calls.length)).toEqual([1, 2, 1, 1, 1, 2]);

    rmSync(join(root, 'logs'), { recursive: true });
    logger.warn('depois de apagada');
    expect((await logger.readAll()).split('\n').slice(0, -1).map((line) => JSON.parse(line).message)).toEqual(['depois de apagada']);
    expect(console.error).not.toHaveBeenCalled();
  });

  it('reports a context that JSON cannot hold like any failed write, without throwing', async () => {
    const logger = new FileLogger(new DiskAppDataFileSystem(root));
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(() => logger.info('cíclico', cyclic)).not.toThrow();
    logger.info('seguinte');
    expect(await logger.readAll()).toContain('"seguinte"');
    expect(console.error).toHaveBeenCalledWith('Falha ao gravar log:', expect.any(TypeError));
  });

  it('readAll of a missing file answers the empty text and makes the "logs" folder', async () => {
    const logger = new FileLogger(new DiskAppDataFileSystem(root));
    expect(await logger.readAll()).toBe('');
    expect(statSync(join(root, 'logs')).isDirectory()).toBe(true);
  });

  it('readAll answers the empty text when the folder cannot be resolved', async () => {
    const fs = new DiskAppDataFileSystem(root);
    vi.spyOn(fs, 'appDataDir').mockRejectedValue('path_unavailable');
    expect(await new FileLogger(fs).readAll()).toBe('');
  });
});
