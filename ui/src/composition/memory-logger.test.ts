import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryLogger } from './memory-logger';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const messages = (text: string) =>
  text
    .split('\n')
    .slice(0, -1)
    .map((line) => JSON.parse(line).message);

describe('MemoryLogger', () => {
  it('answers the empty text before any entry, and text ending in a line feed after one', async () => {
    const logger = new MemoryLogger();
    expect(await logger.readAll()).toBe('');
    logger.info('Aplicativo iniciado');
    const text = await logger.readAll();
    expect(text.endsWith('}\n')).toBe(true);
    expect(text.split('\n')).toHaveLength(2);
  });

  it('keeps the last 2,000 entries: the 2,001st pushes out the first', async () => {
    const logger = new MemoryLogger();
    for (let i = 1; i <= 2000; i++) logger.info(`entrada ${i}`);
    expect(messages(await logger.readAll())).toHaveLength(2000);
    logger.warn('entrada 2001');
    const kept = messages(await logger.readAll());
    expect(kept).toHaveLength(2000);
    expect(kept[0]).toBe('entrada 2');
    expect(kept.at(-1)).toBe('entrada 2001');
  });

  it('writes the same lines as the file logger: level, context only when passed, escaped line breaks', async () => {
    const logger = new MemoryLogger();
    logger.info('a');
    logger.warn('b', {});
    logger.error('c\nd', { error: 'zip.noEocd' });
    const lines = (await logger.readAll()).split('\n').slice(0, -1);
    expect(lines).toHaveLength(3);
    expect(lines.map((line) => JSON.parse(line))).toEqual([
      { timestamp: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/), level: 'info', message: 'a' },
      { timestamp: expect.any(String), level: 'warn', message: 'b', context: {} },
      { timestamp: expect.any(String), level: 'error', message: 'c\nd', context: { error: 'zip.noEocd' } },
    ]);
  });

  it('echoes each entry on its console channel, and survives a context JSON cannot hold', async () => {
    const logger = new MemoryLogger();
    logger.info('i', { a: 1 });
    logger.warn('w');
    expect(console.log).toHaveBeenCalledWith('[info] i', { a: 1 });
    expect(console.warn).toHaveBeenCalledWith('[warn] w', '');

    expect(() => logger.error('grande', { n: 10n })).not.toThrow();
    expect(console.error).toHaveBeenCalledWith('[error] grande', { n: 10n });
    expect(console.error).toHaveBeenCalledWith('Falha ao gravar log:', expect.any(TypeError));
    expect(messages(await logger.readAll())).toEqual(['i', 'w']);
  });
});
