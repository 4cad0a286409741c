import { describe, expect, it } from 'vitest';
import { AppError } from '../model/app-error';
import { deflatedEntryArchive, overlappingArchive } from './testing/archive-bombs';
import { ZipArchive } from './zip-archive';

// Made once with Info-ZIP `zip -9 -r -z` over two text files and a folder: DEFLATE entries,
// UT/ux extra fields longer in the local headers than in the directory, an archive
// comment, and a UTF-8 name without the UTF-8 flag.
const ZIP9_ARCHIVE =
  'UEsDBBQAAgAIADosj11nY0lmNgAAAPgRAAALABwAcm90ZWlyby50eHRVVAkAAz/RIGs/0SBrdXgLAAEEAAAAAAQAAAAA7cixCcAwEASwVX4CQ9q0nuSC3X4RvD+ZIyCVmrtT1127z5tKPemVUVNrrbXWWmuttdZa/7s/UEsDBAoAAAAAADosj10AAAAAAAAAAAAAAAAFABwAc29ucy9VVAkAAz/RIGs/0SBrdXgLAAEEAAAAAAQAAAAAUEsDBBQAAgAIADosj12PuskBFgAAAAgHAAAaABwAc29ucy9Nw7pzaWNhIGRlIGHDp8Ojby50eHRVVAkAAz/RIGs/0SBrdXgLAAEEAAAAAAQAAAAAS84oLUtUSB4lR8lRcpQcJUfJEUkCAFBLAQIeAxQAAgAIADosj11nY0lmNgAAAPgRAAALABgAAAAAAAEAAACkgQAAAAByb3RlaXJvLnR4dFVUBQADP9Ega3V4CwABBAAAAAAEAAAAAFBLAQIeAwoAAAAAADosj10AAAAAAAAAAAAAAAAFABgAAAAAAAAAEADtQXsAAABzb25zL1VUBQADP9Ega3V4CwABBAAAAAAEAAAAAFBLAQIeAxQAAgAIADosj12PuskBFgAAAAgHAAAaABgAAAAAAAEAAACkgboAAABzb25zL03DunNpY2EgZGUgYcOnw6NvLnR4dFVUBQADP9Ega3V4CwABBAAAAAAEAAAAAFBLBQYAAAAAAwADAPwAAAAkAQAAFgBjb21lbnTDoXJpbyBkbyBhcnF1aXZv';

const bytesOf = (base64: string) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
const zip = new ZipArchive();

describe('ZipArchive.read in Chromium', () => {
  it('reads an archive that zip -9 wrote', async () => {
    const entries = await zip.read(bytesOf(ZIP9_ARCHIVE));
    expect(entries.map((entry) => [entry.name, new TextDecoder().decode(entry.data)])).toEqual([
      ['roteiro.txt', 'Cena 1: entra a banda. '.repeat(200)],
      ['sons/', ''],
      ['sons/Música de ação.txt', 'chuva '.repeat(300)],
    ]);
  });

  it("reports damaged DEFLATE data with the browser's own decompression error", async () => {
    const bytes = bytesOf(ZIP9_ARCHIVE);
    bytes[30 + 'roteiro.txt'.length + 28] ^= 0xff; // first byte of the first entry's data
    const failure = await zip.read(bytes).then(
      () => null,
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(TypeError);
    expect(failure).not.toBeInstanceOf(AppError);
  });

  it('refuses archive bombs as corrupted and reads a good archive afterwards', async () => {
    // 200 MiB of zeros, deflated from one reused MiB so the page never holds them.
    const zeros = new Uint8Array(1024 * 1024);
    let left = 200;
    const source = new ReadableStream<Uint8Array<ArrayBuffer>>({
      pull: (controller) => (left-- > 0 ? controller.enqueue(zeros) : controller.close()),
    });
    const bomb = new Uint8Array(await new Response(source.pipeThrough(new CompressionStream('deflate-raw'))).arrayBuffer());
    for (const bytes of [deflatedEntryArchive('tracks/000.wav', bomb, 1024), overlappingArchive()]) {
      const failure = await zip.read(bytes).then(
        () => null,
        (error: unknown) => error,
      );
      expect(failure).toBeInstanceOf(AppError);
      expect(failure).toMatchObject({ code: 'zip.corrupted' });
    }
    const entries = await zip.read(bytesOf(ZIP9_ARCHIVE));
    expect(entries.map((entry) => entry.name)).toEqual(['roteiro.txt', 'sons/', 'sons/Música de ação.txt']);
  });
});

describe('ZipArchive.buildInSteps in Chromium', () => {
  it('lets a timer of the page run while it builds, and gives the bytes build gives', async () => {
    const data = new Uint8Array(24 << 20);
    for (let i = 0; i < data.length; i += 97) data[i] = i & 255;
    const entries = [
      { name: 'project.json', data: new TextEncoder().encode('{}') },
      { name: 'tracks/000.wav', data },
    ];
    const date = new Date(2025, 0, 2, 3, 4, 6);
    let settled = false;
    let ranBefore = false;
    setTimeout(() => (ranBefore = !settled), 0);
    const stepped = await zip.buildInSteps(entries, { date });
    settled = true;
    expect(ranBefore).toBe(true);
    const whole = zip.build(entries, { date });
    expect(stepped.length).toBe(whole.length);
    expect(stepped.findIndex((byte, i) => byte !== whole[i])).toBe(-1);
  });
});
