import { describe, expect, it } from 'vitest';
import { MemoryLogger } from './memory-logger';
import { UpdatesClient } from './updates-client';

type Call = { command: string; args?: Record<string, unknown> };

function clientWith(answer: (command: string, args?: Record<string, unknown>) => Promise<unknown>, baseUrl = 'https://site.example//') {
  const calls: Call[] = [];
  const logger = new MemoryLogger();
  const channels: { onMessage: (m: unknown) => void; closed: boolean }[] = [];
  const client = new UpdatesClient(logger, {
    baseUrl,
    invoke: (command, args) => {
      calls.push({ command, args });
      return answer(command, args);
    },
    channel: (onMessage) => {
      const channel = { onMessage, closed: false, close: () => (channel.closed = true) };
      channels.push(channel);
      return channel;
    },
  });
  const logLines = async () => (await logger.readAll()).split('\n').filter(Boolean).map((l) => JSON.parse(l) as Record<string, unknown>);
  return { client, calls, channels, logLines };
}

const reject = (value: unknown) => () => Promise.reject(value);

describe('UpdatesClient', () => {
  it('answers not_configured without invoking anything when built without a base address', async () => {
    const { client, calls } = clientWith(() => Promise.resolve(null), '');
    expect(await client.check()).toEqual({ kind: 'error', code: 'not_configured' });
    expect(calls).toEqual([]);
  });

  it('builds the candidate from the native answer, with the base address as its download page', async () => {
    const { client } = clientWith(() => Promise.resolve({ version: '0.11.0', notes: null, releaseDate: 1999 }));
    expect(client.baseUrl).toBe('https://site.example');
    expect(await client.check()).toEqual({
      kind: 'ok',
      candidate: { version: '0.11.0', releaseDate: 1999, downloadUrl: 'https://site.example' },
    });
    const withNotes = clientWith(() => Promise.resolve({ version: '1.0.0', notes: 'Novidades', releaseDate: 5 }));
    expect(await withNotes.client.check()).toMatchObject({ candidate: { notes: 'Novidades' } });
    for (const empty of [null, undefined, '']) {
      expect(await clientWith(() => Promise.resolve(empty)).client.check()).toEqual({ kind: 'ok', candidate: null });
    }
  });

  it.each([
    ['invalid_manifest', 'invalid_manifest'],
    ['not_configured', 'not_configured'],
    ['some text of the bridge', 'some text of the bridge'],
    [{ code: 'x' }, 'network'],
    [new Error('boom'), 'network'],
  ])('a check rejected with %j answers the code %s and logs it once', async (rejection, code) => {
    const { client, logLines } = clientWith(reject(rejection));
    expect(await client.check()).toEqual({ kind: 'error', code });
    const lines = await logLines();
    expect(lines).toHaveLength(1);
    expect(lines[0]).toMatchObject({ level: 'warn', message: 'Atualizações: consulta falhou', context: { code } });
  });

  it.each([
    ['invalid_signature', 'invalid_signature'],
    ['network', 'network'],
    ['no_update', 'no_update'],
    ['download_failed', 'download_failed'],
    ['invalid_manifest', 'download_failed'],
    ['not_downloaded', 'download_failed'],
    [42, 'download_failed'],
  ])('a download rejected with %j answers %s', async (rejection, code) => {
    const { client, logLines, channels } = clientWith(reject(rejection));
    expect(await client.download(() => {})).toEqual({ ok: false, code });
    expect(await logLines()).toEqual([expect.objectContaining({ level: 'warn', message: 'Atualizações: falha', context: { code } })]);
    expect(channels[0].closed).toBe(true);
  });

  it.each([
    ['not_downloaded', 'install_failed'],
    ['no_update', 'no_update'],
    ['download_failed', 'download_failed'],
    ['invalid_manifest', 'install_failed'],
    [null, 'install_failed'],
  ])('an install rejected with %j answers %s', async (rejection, code) => {
    const { client } = clientWith(reject(rejection));
    expect(await client.installAndRestart()).toEqual({ ok: false, code });
  });

  it('passes each progress number of its channel to the callback', async () => {
    let finish!: () => void;
    const { client, calls, channels } = clientWith(() => new Promise<void>((resolve) => (finish = resolve)));
    const seen: number[] = [];
    const download = client.download((f) => seen.push(f));
    expect(calls[0].command).toBe('updates_download');
    expect(calls[0].args?.onProgress).toBe(channels[0]);
    channels[0].onMessage(0.4);
    channels[0].onMessage(0.8);
    channels[0].onMessage(1);
    finish();
    expect(await download).toEqual({ ok: true });
    expect(seen).toEqual([0.4, 0.8, 1]);
  });

  it('reads the install support, and any failure as manual, logging nothing', async () => {
    expect(await clientWith(() => Promise.resolve('integrated')).client.installSupport()).toBe('integrated');
    expect(await clientWith(() => Promise.resolve('manual')).client.installSupport()).toBe('manual');
    const failing = clientWith(reject('boom'));
    expect(await failing.client.installSupport()).toBe('manual');
    expect(await failing.logLines()).toEqual([]);
  });
});
