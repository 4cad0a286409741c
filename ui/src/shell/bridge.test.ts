import { afterEach, describe, expect, it, vi } from 'vitest';
import { Channel, invoke, invokeBinary, isShellPresent, listen } from './bridge';

type Receiver = { event(name: string, json: string): void; channel(id: number, json: string): void };

// A stand-in for the native handler: answers each posted command with a canned reply.
function installFakeShell(answer: (message: { cmd: string; args: Record<string, unknown> }) => unknown) {
  const w = globalThis as Record<string, unknown>;
  w.__ORVANE_SHELL__ = { version: 1, ipc: 'ipc://localhost' };
  w.webkit = {
    messageHandlers: {
      orvane: { postMessage: async (text: string) => JSON.stringify(answer(JSON.parse(text))) },
    },
  };
}

const receiver = () => (globalThis as unknown as { __orvaneShellReceiver: Receiver }).__orvaneShellReceiver;

afterEach(() => {
  vi.unstubAllGlobals();
  const w = globalThis as Record<string, unknown>;
  delete w.__ORVANE_SHELL__;
  delete w.webkit;
});

describe('the page half of the bridge', () => {
  it('is absent without the shell and refuses to invoke', async () => {
    expect(isShellPresent()).toBe(false);
    await expect(invoke('take_pending_open_file')).rejects.toThrow(/no desktop shell/);
  });

  it('resolves with the answer and rejects with the bare code string', async () => {
    installFakeShell(({ cmd }) => (cmd === 'ok_cmd' ? { ok: { path: 'a.ovp' } } : { err: 'not_configured' }));
    expect(isShellPresent()).toBe(true);
    await expect(invoke('ok_cmd')).resolves.toEqual({ path: 'a.ovp' });
    await expect(invoke('other')).rejects.toBe('not_configured');
  });

  it('sends channels as their id and delivers their messages until closed', async () => {
    let posted: Record<string, unknown> = {};
    installFakeShell(({ args }) => {
      posted = args;
      return { ok: null };
    });
    const got: unknown[] = [];
    const channel = new Channel<number>((n) => got.push(n));
    await invoke('updates_download', { onProgress: channel });
    expect(posted).toEqual({ onProgress: { __channel: channel.id } });
    receiver().channel(channel.id, '42');
    channel.close();
    receiver().channel(channel.id, '43');
    expect(got).toEqual([42]);
  });

  it('delivers events in order to every listener until it stops listening', () => {
    const a: unknown[] = [];
    const b: unknown[] = [];
    const stopA = listen('open-file', (p) => a.push(p));
    const stopB = listen('open-file', (p) => b.push(p));
    receiver().event('open-file', '"one.ovp"');
    stopA();
    receiver().event('open-file', '"two.ove"');
    receiver().event('other', '"x"');
    stopB();
    expect(a).toEqual(['one.ovp']);
    expect(b).toEqual(['one.ovp', 'two.ove']);
  });

  it('posts a binary command to its path with the facility\'s ":" as written, and the arguments encoded', async () => {
    installFakeShell(() => null);
    const urls: string[] = [];
    vi.stubGlobal('fetch', async (url: string) => {
      urls.push(url);
      return new Response(new Uint8Array([1, 2]));
    });
    await expect(invokeBinary('fs:write_file', { path: '/a b/c?.ovp' }, new Uint8Array([9]))).resolves.toEqual(new Uint8Array([1, 2]));
    expect(urls).toEqual([`ipc://localhost/fs:write_file?args=${encodeURIComponent('{"path":"/a b/c?.ovp"}')}`]);
  });
});
