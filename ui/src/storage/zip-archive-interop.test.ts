// @vitest-environment node
// Archives are checked against tools nobody here wrote: Info-ZIP's zip and unzip, and
// Python's zipfile. Each test makes its archives at run time in a temporary folder.
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { ZipArchive } from './zip-archive';
import type { ZipEntry } from './zip-entry';

const zip = new ZipArchive();
const workDir = mkdtempSync(join(tmpdir(), 'orvane-zip-interop-'));
afterAll(() => rmSync(workDir, { recursive: true, force: true }));

const sha256 = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');
const text = (value: string) => new TextEncoder().encode(value);

function python(script: string, ...args: string[]): Buffer {
  return execFileSync('python3', ['-c', script, ...args], { maxBuffer: 64 * 1024 * 1024 });
}

function folder(name: string): string {
  const path = join(workDir, name);
  mkdirSync(path, { recursive: true });
  return path;
}

const LIST_WITH_PYTHON = `
import hashlib, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    out = []
    for info in z.infolist():
        data = z.read(info)  # zipfile checks the CRC here
        out.append({"name": info.filename, "size": len(data), "sha256": hashlib.sha256(data).hexdigest(),
                     "flags": info.flag_bits, "method": info.compress_type, "dateTime": list(info.date_time)})
    print(json.dumps({"entries": out, "testzip": z.testzip()}))
`;

describe('archives that build writes', () => {
  const entries: ZipEntry[] = [
    { name: 'project.json', data: text(JSON.stringify({ app: 'orvane', formatVersion: 1 }, null, 2)) },
    { name: 'tracks/000.mp3', data: new Uint8Array(randomBytes(1_000_003)) },
    { name: 'tracks/001.bin', data: new Uint8Array(0) },
    { name: 'Trilha — Canção de ação 🎭.wav', data: new Uint8Array(randomBytes(4097)) },
    { name: 'log.txt', data: text('{"level":"info"}\n') },
  ];
  const moment = new Date(2023, 10, 5, 21, 7, 42);
  const path = join(workDir, 'built.ovp');
  writeFileSync(path, zip.build(entries, { date: moment }));

  it('pass unzip -t', () => {
    const report = execFileSync('unzip', ['-t', path], { encoding: 'utf8' });
    expect(report).toContain('No errors detected');
    for (const entry of entries.slice(0, 3)) expect(report).toContain(`testing: ${entry.name}`);
  });

  it('are written byte for byte the same when built a slice at a time', async () => {
    expect(Buffer.compare(await zip.buildInSteps(entries, { date: moment }), readFileSync(path))).toBe(0);
  });

  it("are read back byte-exact by Python's zipfile, with UTF-8 names and the time stamp", () => {
    const listing = JSON.parse(python(LIST_WITH_PYTHON, path).toString('utf8'));
    expect(listing.testzip).toBeNull();
    expect(listing.entries).toEqual(
      entries.map((entry) => ({
        name: entry.name,
        size: entry.data.length,
        sha256: sha256(entry.data),
        flags: 0x0800,
        method: 0,
        dateTime: [2023, 11, 5, 21, 7, 42],
      })),
    );
  });
});

describe('archives that other tools write', () => {
  const readBack = async (bytes: Uint8Array) =>
    (await zip.read(bytes)).map((entry) => ({ name: entry.name, sha256: sha256(entry.data), size: entry.data.length }));

  it('zip -9 (DEFLATE, local extra fields, folders, UTF-8 names) reads as the files on disk', async () => {
    const source = folder('zip9-source');
    const files: Record<string, Uint8Array> = {
      'roteiro.txt': text('Cena 1: entra a banda. '.repeat(5000)),
      'sons/Música de ação.txt': text('Ruído de chuva, ruído de vento. '.repeat(300)),
      'sons/vazio.txt': new Uint8Array(0),
      'sons/ruido.raw': new Uint8Array(randomBytes(20_000)),
    };
    mkdirSync(join(source, 'sons'));
    for (const [name, data] of Object.entries(files)) writeFileSync(join(source, name), data);
    const archive = join(workDir, 'zip9.zip');
    execFileSync('zip', ['-9', '-r', '-q', archive, '.'], { cwd: source, env: { ...process.env, LC_ALL: 'C.UTF-8' } });

    const methods = JSON.parse(python(LIST_WITH_PYTHON, archive).toString('utf8')).entries.map(
      (entry: { name: string; method: number }) => [entry.name, entry.method],
    );
    // Info-ZIP leaves the UTF-8 flag off, so Python shows that name in code page 437;
    // the reader decodes names as UTF-8 whatever the flag says.
    expect(methods).toContainEqual(['roteiro.txt', 8]);
    expect(methods.filter(([, method]: [string, number]) => method === 8)).toHaveLength(2);

    const read = await readBack(new Uint8Array(readFileSync(archive)));
    const expected = [
      ...Object.entries(files).map(([name, data]) => ({ name, sha256: sha256(data), size: data.length })),
      { name: 'sons/', sha256: sha256(new Uint8Array(0)), size: 0 },
    ];
    expect(read).toHaveLength(expected.length);
    expect(read).toEqual(expect.arrayContaining(expected));
  });

  it("Python's zipfile with extra fields, an archive comment and both methods", async () => {
    const archive = join(workDir, 'python-extra.zip');
    python(
      `
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.comment = b"Arquivo de teste com comentario " + b"x" * 300
    info = zipfile.ZipInfo("Ação/primeira.txt", (2022, 1, 2, 3, 4, 6))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.extra = struct.pack("<HH", 0xCAFE, 6) + b"abcdef"
    z.writestr(info, "primeira linha\\n" * 400)
    plain = zipfile.ZipInfo("segunda.bin", (2022, 1, 2, 3, 4, 6))
    plain.compress_type = zipfile.ZIP_STORED
    plain.extra = struct.pack("<HH", 0xBEEF, 2) + b"zz"
    z.writestr(plain, bytes(range(256)) * 4)
`,
      archive,
    );
    const read = await zip.read(new Uint8Array(readFileSync(archive)));
    expect(read.map((entry) => entry.name)).toEqual(['Ação/primeira.txt', 'segunda.bin']);
    expect(new TextDecoder().decode(read[0].data)).toBe('primeira linha\n'.repeat(400));
    expect(read[1].data).toEqual(new Uint8Array(Array.from({ length: 1024 }, (_, i) => i & 0xff)));
  });

  it("Python's zipfile streaming to a pipe (data descriptors after each entry)", async () => {
    const bytes = python(`
import sys, zipfile
with zipfile.ZipFile(sys.stdout.buffer, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("um.txt", "um " * 1000)
    z.writestr("dois.txt", "dois " * 1000)
`);
    expect(bytes.readUInt16LE(6) & 0x0008).toBe(0x0008);
    const read = await zip.read(new Uint8Array(bytes));
    expect(read.map((entry) => [entry.name, new TextDecoder().decode(entry.data)])).toEqual([
      ['um.txt', 'um '.repeat(1000)],
      ['dois.txt', 'dois '.repeat(1000)],
    ]);
  });

  it('an entry compressed with another method fails with its name', async () => {
    const archive = join(workDir, 'bzip2.zip');
    python(
      `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("ok.txt", "fine", compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("pesado.txt", "bz " * 100, compress_type=zipfile.ZIP_BZIP2)
`,
      archive,
    );
    await expect(zip.read(new Uint8Array(readFileSync(archive)))).rejects.toMatchObject({
      code: 'zip.unsupportedCompression',
      params: { name: 'pesado.txt' },
    });
  });
});
