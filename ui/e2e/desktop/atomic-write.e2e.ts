import { describe, expect, it } from 'vitest';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { DesktopSession, makeTestHome } from '../helpers/desktop';
import { ZipArchive } from '../../src/storage/zip-archive';
import { isRunning, programOf } from './desktop-processes';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
// The program's own hidden temporary files.
const TEMPORARY = /^\..*\.[A-Za-z0-9]{6}\.orvane-tmp$/;

async function until<T>(probe: () => T, ok: (value: T) => boolean, timeoutMs = 10_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (let value = probe(); ; value = probe()) {
    if (ok(value) || Date.now() > deadline) return value;
    await sleep(50);
  }
}

function archive(seed: number, megabytes: number): Uint8Array {
  const audio = new Uint8Array(megabytes << 20);
  let x = seed;
  for (let i = 0; i < audio.length; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    audio[i] = x >>> 24;
  }
  const manifest = new TextEncoder().encode(JSON.stringify({ app: 'orvane', formatVersion: 1, name: `show ${seed}` }));
  return new ZipArchive().build([
    { name: 'project.json', data: manifest },
    { name: 'tracks/000.mp3', data: audio },
  ]);
}

const sameBytes = (a: Uint8Array, b: Uint8Array) => a.length === b.length && Buffer.from(a).equals(Buffer.from(b));

describe('a project file rewritten in a loop', () => {
  it('is always a whole, readable archive, old or new, after the program is killed at a random moment', async () => {
    const home = makeTestHome();
    try {
      const folder = join(home.root, 'Shows');
      mkdirSync(folder);
      const target = join(folder, 'Ensaio.ovp');
      const versions = [archive(1, 1), archive(2, 2)];
      writeFileSync(target, versions[0]);
      const killed = new Set<number>();
      for (let round = 0; round < 6; round++) {
        const session = await DesktopSession.start(home);
        const program = programOf(home, killed);
        expect(program).not.toBeNull();
        await session.execute(
          `const [a, b, path] = arguments;
           const decode = (t) => Uint8Array.from(atob(t), (c) => c.charCodeAt(0));
           const versions = [decode(a), decode(b)];
           window.__writes = 0;
           (async () => {
             for (;;) {
               await window.__orvaneFiles.write(path, versions[window.__writes % 2]);
               window.__writes++;
             }
           })();`,
          Buffer.from(versions[0]).toString('base64'),
          Buffer.from(versions[1]).toString('base64'),
          target,
        );
        await session.waitFor('window.__writes >= 2');
        await sleep(Math.random() * 250);
        process.kill(program!.pid, 'SIGKILL');
        killed.add(program!.pid);
        // The WebDriver that started it has nothing left to drive, and may hang on to the
        // dead session: it goes too.
        if (program!.driver) process.kill(program!.driver, 'SIGKILL');
        await session.quit();
        // A process killed inside a flush to disk ends only when the flush returns.
        for (let i = 0; i < 500 && isRunning(program!.pid); i++) await sleep(20);
        expect(isRunning(program!.pid)).toBe(false);

        const bytes = new Uint8Array(readFileSync(target));
        const which = versions.findIndex((v) => sameBytes(v, bytes));
        expect(which, `round ${round}: ${bytes.length} bytes match neither version`).toBeGreaterThanOrEqual(0);
        const entries = await new ZipArchive().read(bytes);
        expect(entries.map((e) => e.name)).toEqual(['project.json', 'tracks/000.mp3']);
      }
      // Only the target and perhaps a temporary file that a killed write left behind.
      expect(readdirSync(folder).filter((n) => !TEMPORARY.test(n))).toEqual(['Ensaio.ovp']);

      // What a write cut off on a file system without unnamed files leaves, in the project's
      // folder and in the audio cache: one more start of the program removes it all.
      const cache = join(home.dataDir, 'audio-cache');
      mkdirSync(cache, { recursive: true });
      writeFileSync(join(folder, '.Ensaio.ovp.k1Ll3d.orvane-tmp'), versions[1].slice(0, 1000));
      writeFileSync(join(cache, '.Sino [0123456789ab].mp3.k1Ll3d.orvane-tmp'), 'half a track');
      writeFileSync(join(cache, 'Sino [0123456789ab].mp3'), 'a whole track');
      const restarted = await DesktopSession.start(home);
      try {
        await until(() => readdirSync(cache), (names) => names.length === 1);
        expect(readdirSync(cache)).toEqual(['Sino [0123456789ab].mp3']);
        // The project's folder goes clean once the program reads from it.
        await restarted.evaluate(`window.__orvaneFiles.read(${JSON.stringify(target)}).then((bytes) => bytes.length)`);
        expect(readdirSync(folder)).toEqual(['Ensaio.ovp']);
      } finally {
        await restarted.quit();
      }
    } finally {
      home.remove();
    }
  }, 120_000);
});
