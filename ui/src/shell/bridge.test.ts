import { afterEach, describe, expect, it, vi } from 'vitest';
import { Channel, invoke, isShellPresent, listen, readWholeFile } from './bridge';
import { shellFs } from './shell-fs';

type Receiver = { event(name: string, json: string): void; channel(id: number, json: string): void };

// A stand-in for the native handler: answers each posted command with a canned reply.
function installFakeShell(answer: (message: { cmd: string; args: Record<string, unknown> }) => unknown) {
  const w = globalThis as Record<string, unknown>;
  w.__ORVANE_SHELL__ = { version: 1 };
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
  delete w.__orvaneFiles;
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

  it('keeps at most eight whole-file writes under way and lets the rest wait their turn', async () => {
    installFakeShell(() => null);
    let underWay = 0;
    let most = 0;
    const finishers: Array<() => void> = [];
    const written: Array<[string, number[]]> = [];
    (globalThis as Record<string, unknown>).__orvaneFiles = {
      read: async () => new Uint8Array([7]),
      write: (path: string, bytes: Uint8Array) => {
        underWay++;
        most = Math.max(most, underWay);
        written.push([path, [...bytes]]);
        return new Promise<void>((resolve, reject) =>
          finishers.push(() => {
            underWay--;
            if (path === '/t/3') reject('no_space: cannot write /t/3: No space left on device');
            else resolve();
          }),
        );
      },
    };
    const writes = Array.from({ length: 20 }, (_, i) =>
      shellFs.writeFile(`/t/${i}`, i % 3 === 0 ? new Blob([new Uint8Array([i])]) : new Uint8Array([i]).buffer),
    );
    const settled = Promise.allSettled(writes);
    while (written.length < 20 || finishers.length > 0) {
      await new Promise((r) => setTimeout(r, 0));
      finishers.shift()?.();
    }
    const outcomes = await settled;
    expect(most).toBe(8);
    expect(outcomes.filter((o) => o.status === 'rejected').map((o) => (o as PromiseRejectedResult).reason)).toEqual([
      'no_space: cannot write /t/3: No space left on device',
    ]);
    expect(written.map(([path, bytes]) => `${path}=${bytes}`).sort()).toEqual(
      Array.from({ length: 20 }, (_, i) => `/t/${i}=${i}`).sort(),
    );
    await expect(readWholeFile('/t/x')).resolves.toEqual(new Uint8Array([7]));
  });

  it('sends the whole-file reads asked for within one task together, at most 32 a message', async () => {
    installFakeShell(() => null);
    const messages: string[][] = [];
    let refuseNext = false;
    (globalThis as Record<string, unknown>).__orvaneFiles = {
      read: async () => {
        throw new Error('each read should travel with others');
      },
      write: async () => {},
      readMany: (paths: string[]) => {
        messages.push(paths);
        if (refuseNext) throw new TypeError('the shell refused the message');
        return paths.map((path) =>
          path.endsWith('missing') ? Promise.reject(`not_found: cannot read ${path}`) : Promise.resolve(new TextEncoder().encode(path)),
        );
      },
    };
    const paths = Array.from({ length: 70 }, (_, i) => (i === 40 ? '/c/missing' : `/c/${i}`));
    const outcomes = await Promise.allSettled(paths.map((path) => readWholeFile(path)));
    expect(messages.map((message) => message.length)).toEqual([32, 32, 6]);
    expect(messages.flat()).toEqual(paths);
    outcomes.forEach((outcome, i) => {
      if (i === 40) expect(outcome).toEqual({ status: 'rejected', reason: 'not_found: cannot read /c/missing' });
      else expect(outcome).toEqual({ status: 'fulfilled', value: new TextEncoder().encode(`/c/${i}`) });
    });

    // Reads asked for later go in a message of their own; one the shell refuses fails each of its reads.
    refuseNext = true;
    const later = await Promise.allSettled([readWholeFile('/d/1'), readWholeFile('/d/2')]);
    expect(messages.at(-1)).toEqual(['/d/1', '/d/2']);
    expect(later.map((outcome) => outcome.status)).toEqual(['rejected', 'rejected']);
  });

  it('refuses whole files without the shell\'s file channel', async () => {
    installFakeShell(() => null);
    await expect(readWholeFile('/t/x')).rejects.toThrow(/no desktop shell/);
  });
});
