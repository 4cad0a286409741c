import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';

// Whole files between the real program's page and the disk, through the shell's web
// process extension: what the page gets, and what a page that misuses it cannot do.

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const temporaries = (folder: string) => readdirSync(folder).filter((name) => name.startsWith('.'));

describe('the file channel of the real program', () => {
  let home: TestHome;
  let session: DesktopSession;
  let shows: string;

  beforeAll(async () => {
    home = makeTestHome();
    shows = join(home.root, 'Shows');
    mkdirSync(shows);
    session = await DesktopSession.start(home);
    await session.command('POST', '/timeouts', { script: 120_000 });
  });
  afterAll(async () => {
    await session?.quit();
    home?.remove();
  });

  it('writes and reads back 8 MB byte for byte, and an empty file as empty', async () => {
    const path = join(shows, 'Grande.ove');
    const pageHash = await session.evaluate<string>(`(async () => {
      const bytes = new Uint8Array(8 << 20);
      for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
      await window.__orvaneFiles.write(${JSON.stringify(path)}, bytes);
      const back = await window.__orvaneFiles.read(${JSON.stringify(path)});
      if (back.length !== bytes.length || !back.every((b, i) => b === bytes[i])) return 'different';
      return [...new Uint8Array(await crypto.subtle.digest('SHA-256', back))].map((b) => b.toString(16).padStart(2, '0')).join('');
    })()`);
    expect(pageHash).toBe(createHash('sha256').update(readFileSync(path)).digest('hex'));
    writeFileSync(join(shows, 'vazio.ovp'), '');
    await expect(session.evaluate(`window.__orvaneFiles.read(${JSON.stringify(join(shows, 'vazio.ovp'))}).then((b) => b.length)`)).resolves.toBe(0);
    expect(temporaries(shows)).toEqual([]);
  });

  it('reads many files asked for together, each with its own answer in the order asked', async () => {
    // The page's audio comes from the audio cache; below the home folder it reads project files only.
    const cache = join(home.dataDir, 'audio-cache');
    mkdirSync(cache, { recursive: true });
    const names = Array.from({ length: 32 }, (_, i) => `faixa-${i}.wav`);
    names.forEach((name, i) => writeFileSync(join(cache, name), `audio ${i}`.repeat(i + 1)));
    const paths = names.map((name) => join(cache, name));
    // A missing file, files outside every scope and a folder, among readable ones.
    paths[3] = join(cache, 'sumiu.wav');
    paths[7] = '/etc/hostname';
    paths[11] = cache;
    writeFileSync(join(shows, 'faixa-15.wav'), 'beside a project');
    paths[15] = join(shows, 'faixa-15.wav');
    const outcomes = await session.evaluate<string[]>(`(async () => {
      const decoder = new TextDecoder();
      return (await Promise.allSettled(window.__orvaneFiles.readMany(${JSON.stringify(paths)}))).map((o) =>
        o.status === 'fulfilled' ? decoder.decode(o.value) : 'refused ' + String(o.reason));
    })()`);
    outcomes.forEach((outcome, i) => {
      if (i === 3) expect(outcome).toMatch(/^refused not_found: cannot read .*sumiu\.wav/);
      else if (i === 7) expect(outcome).toMatch(/^refused forbidden: fs:read_file may not touch \/etc\/hostname/);
      else if (i === 11) expect(outcome).toMatch(/^refused is_a_directory: cannot read .*audio-cache/);
      else if (i === 15) expect(outcome).toMatch(/^refused forbidden: fs:read_file may not touch .*faixa-15\.wav/);
      else expect(outcome, names[i]).toBe(`audio ${i}`.repeat(i + 1));
    });

    // More than one message holds, or anything but a list of paths, is refused whole.
    const refusals = await session.evaluate<string[]>(`(() => {
      const tries = [Array.from({ length: 33 }, () => ${JSON.stringify(paths[0])}), ${JSON.stringify(paths[0])}, [1], undefined];
      return tries.map((paths) => { try { window.__orvaneFiles.readMany(paths); return 'read'; } catch (e) { return e.name; } });
    })()`);
    expect(refusals).toEqual(['TypeError', 'TypeError', 'TypeError', 'TypeError']);
    await expect(session.evaluate(`window.__orvaneFiles.readMany([]).length`)).resolves.toBe(0);
  });

  it('is given to the page\u2019s own document only, and page code cannot replace it', async () => {
    const seen = await session.evaluate<Record<string, unknown>>(`(async () => {
      const frame = document.createElement('iframe');
      document.body.appendChild(frame);
      await new Promise((r) => setTimeout(r, 100));
      const inFrame = typeof frame.contentWindow.__orvaneFiles;
      frame.remove();
      const own = window.__orvaneFiles;
      try { window.__orvaneFiles = { read: async () => 'fake' }; } catch {}
      try { delete window.__orvaneFiles; } catch {}
      try { own.read = async () => 'fake'; } catch {}
      return { inFrame, same: window.__orvaneFiles === own, frozen: Object.isFrozen(own), read: typeof own.read };
    })()`);
    expect(seen).toEqual({ inFrame: 'undefined', same: true, frozen: true, read: 'function' });
  });

  it('refuses a write whose bytes were taken away before they could be written, and keeps the old file', async () => {
    const path = join(shows, 'Ensaio.ovp');
    writeFileSync(path, 'old content');
    const error = await session.evaluate<string>(`(async () => {
      const bytes = new Uint8Array(1 << 20).fill(7);
      const writing = window.__orvaneFiles.write(${JSON.stringify(path)}, bytes);
      // Transferring the buffer empties the page's array while the write is announced.
      structuredClone(bytes.buffer, { transfer: [bytes.buffer] });
      return writing.then(() => 'written', (e) => String(e));
    })()`);
    expect(error).toMatch(/^io_error: cannot write .*Ensaio\.ovp: 0 bytes arrived of the 1048576 announced$/);
    expect(readFileSync(path, 'utf8')).toBe('old content');
    expect(temporaries(shows)).toEqual([]);
  });

  it('takes hundreds of writes asked for at once without leaving a temporary file or a broken one', async () => {
    const outcomes = await session.evaluate<string[]>(`(async () => {
      const writes = [];
      for (let i = 0; i < 300; i++) {
        writes.push(window.__orvaneFiles.write(${JSON.stringify(shows)} + '/many-' + i + '.ovp', new TextEncoder().encode('track ' + i)));
      }
      return (await Promise.allSettled(writes)).map((o) => (o.status === 'fulfilled' ? 'ok' : String(o.reason)));
    })()`);
    const written = outcomes.filter((o) => o === 'ok').length;
    // The shell holds a bounded number of unfinished writes per page; the rest are refused.
    expect(written).toBeGreaterThanOrEqual(32);
    for (const outcome of outcomes.filter((o) => o !== 'ok')) expect(outcome).toMatch(/^busy: /);
    outcomes.forEach((outcome, i) => {
      if (outcome === 'ok') expect(readFileSync(join(shows, `many-${i}.ovp`), 'utf8')).toBe(`track ${i}`);
    });
    expect(readdirSync(shows).filter((n) => n.startsWith('many-')).length).toBe(written);
    expect(temporaries(shows)).toEqual([]);
    // Nothing is left held: the next write goes through.
    await session.evaluate(`window.__orvaneFiles.write(${JSON.stringify(join(shows, 'after.ovp'))}, new Uint8Array([1]))`);
    expect(readFileSync(join(shows, 'after.ovp'))).toEqual(Buffer.from([1]));
  });

  it('drops the unfinished writes of a page that goes away, and leaves each target old or whole', async () => {
    const targets = Array.from({ length: 4 }, (_, i) => join(shows, `saida-${i}.ove`));
    for (const target of targets) writeFileSync(target, 'old');
    await session.execute(
      `const bytes = new Uint8Array(20 << 20).fill(9);
       for (const target of arguments[0]) window.__orvaneFiles.write(target, bytes).catch(() => {});
       setTimeout(() => location.reload(), 0);`,
      targets,
    );
    await sleep(500);
    await session.waitFor('document.readyState === "complete" && window.__orvaneFiles !== undefined');
    for (let i = 0; i < 100 && temporaries(shows).length > 0; i++) await sleep(50);
    expect(temporaries(shows)).toEqual([]);
    for (const target of targets) {
      const bytes = readFileSync(target);
      expect(bytes.toString() === 'old' || (bytes.length === 20 << 20 && bytes.every((b) => b === 9))).toBe(true);
    }
  });
});
