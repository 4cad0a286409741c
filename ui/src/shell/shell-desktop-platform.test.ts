import { afterEach, describe, expect, it, vi } from 'vitest';
import { ShellDesktopPlatform } from './shell-desktop-platform';

type Posted = { cmd: string; args: Record<string, unknown> };

// The native side as the page sees it: records each command and answers `reply`.
function installShell(reply: (posted: Posted) => unknown = () => ({ ok: null })) {
  const posted: Posted[] = [];
  const w = globalThis as Record<string, unknown>;
  w.__ORVANE_SHELL__ = { version: 1 };
  w.webkit = {
    messageHandlers: {
      orvane: {
        postMessage: async (text: string) => {
          const message = JSON.parse(text) as Posted;
          posted.push(message);
          return JSON.stringify(reply(message));
        },
      },
    },
  };
  return posted;
}

afterEach(() => {
  const w = globalThis as Record<string, unknown>;
  delete w.__ORVANE_SHELL__;
  delete w.webkit;
  delete w.__orvaneFiles;
  vi.unstubAllGlobals();
});

describe('the desktop platform over the shell', () => {
  it.each([
    ['appDataDir', [], 'path:resolve_directory', { directory: 'appData' }],
    ['resourceDir', [], 'path:resolve_directory', { directory: 'resource' }],
    ['join', ['/a', 'b'], 'path:join', { paths: ['/a', 'b'] }],
    ['basename', ['/a/b.ovp'], 'path:basename', { path: '/a/b.ovp' }],
    ['exists', ['/a'], 'fs:exists', { path: '/a' }],
    ['mkdir', ['/a', { recursive: true }], 'fs:mkdir', { path: '/a', recursive: true }],
    ['readTextFile', ['/a'], 'fs:read_text_file', { path: '/a' }],
    ['writeTextFile', ['/a', 'x', { append: true }], 'fs:write_text_file', { path: '/a', text: 'x', append: true }],
    ['writeTextFile', ['/a', 'x'], 'fs:write_text_file', { path: '/a', text: 'x', append: false }],
    ['readDir', ['/a'], 'fs:read_dir', { path: '/a' }],
    ['size', ['/a'], 'fs:size', { path: '/a' }],
    ['openUrl', ['https://x'], 'opener:open_url', { url: 'https://x' }],
    ['openPath', ['/a'], 'opener:open_path', { path: '/a' }],
    ['revealItemInDir', ['/a'], 'opener:reveal_item_in_dir', { path: '/a' }],
    ['saveDialog', [{ defaultPath: 'x.ovp', filters: [] }], 'dialog:save', { defaultPath: 'x.ovp', filters: [] }],
    ['takePendingOpenFile', [], 'take_pending_open_file', {}],
  ] as const)('%s calls %s', async (method, args, cmd, expected) => {
    const posted = installShell();
    const platform = new ShellDesktopPlatform() as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>;
    await platform[method](...args);
    expect(posted).toEqual([{ cmd, args: expected }]);
  });

  it('sends and receives whole files as bytes through the file channel, never as JSON', async () => {
    const posted = installShell();
    const calls: Array<[string, string, number[]?]> = [];
    (globalThis as Record<string, unknown>).__orvaneFiles = {
      read: async (path: string) => {
        calls.push(['read', path]);
        return new Uint8Array([1, 2, 3]);
      },
      write: async (path: string, bytes: Uint8Array) => {
        calls.push(['write', path, [...bytes]]);
      },
    };
    const platform = new ShellDesktopPlatform();
    await expect(platform.readFile('/shows/a b.ovp')).resolves.toEqual(new Uint8Array([1, 2, 3]));
    await platform.writeFile('/shows/a.ovp', new Uint8Array([9]));
    expect(calls).toEqual([
      ['read', '/shows/a b.ovp'],
      ['write', '/shows/a.ovp', [9]],
    ]);
    expect(posted).toEqual([]);
  });

  it('listens through the event facility and stops listening there too', async () => {
    const posted = installShell(({ cmd }) => (cmd === 'event:listen' ? { ok: 7 } : { ok: null }));
    const got: unknown[] = [];
    const stop = await new ShellDesktopPlatform().listen('open-file', (p) => got.push(p));
    const receiver = (globalThis as unknown as { __orvaneShellReceiver: { event(n: string, j: string): void } })
      .__orvaneShellReceiver;
    receiver.event('open-file', '"/a.ovp"');
    await stop();
    receiver.event('open-file', '"/b.ovp"');
    expect(got).toEqual(['/a.ovp']);
    expect(posted).toEqual([
      { cmd: 'event:listen', args: { event: 'open-file' } },
      { cmd: 'event:unlisten', args: { event: 'open-file', id: 7 } },
    ]);
  });

  it('delivers nothing when the shell refuses the listener', async () => {
    installShell(() => ({ err: 'forbidden: no' }));
    await expect(new ShellDesktopPlatform().listen('open-file', () => {})).rejects.toBe('forbidden: no');
  });
});
