#!/usr/bin/env node
// Build and read time and peak memory of ZipArchive for 500 MB of audio in 50 entries,
// side by side with Info-ZIP's `zip -0` and `unzip` on the same files, in one run.
//
//   cd ui && node bench/zip-archive.bench.mjs [--runs 3] [--mb 500] [--entries 50]
//
// The data lives in a temporary folder that is deleted at the end. Each measurement runs
// in a process of its own, so peak memory (maximum resident set) is that task's alone.
import { execFileSync, spawnSync } from 'node:child_process';
import { randomFillSync } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { bundleForNode } from './bundle-for-node.mjs';

const here = dirname(fileURLToPath(import.meta.url));

async function child([task, bundle, from, to]) {
  const { ZipArchive } = await import(pathToFileURL(bundle).href);
  const zip = new ZipArchive();
  const started = performance.now();
  let coreMs;
  if (task === 'build') {
    const entries = readdirSync(from)
      .sort()
      .map((name) => ({ name: `tracks/${name}`, data: asBytes(readFileSync(join(from, name))) }));
    const coreStart = performance.now();
    const bytes = zip.build(entries);
    coreMs = performance.now() - coreStart;
    writeFileSync(to, bytes);
  } else {
    const bytes = asBytes(readFileSync(from));
    const coreStart = performance.now();
    const entries = await zip.read(bytes);
    coreMs = performance.now() - coreStart;
    mkdirSync(join(to, 'tracks'), { recursive: true });
    for (const entry of entries) writeFileSync(join(to, entry.name), entry.data);
  }
  const totalMs = performance.now() - started;
  process.stdout.write(JSON.stringify({ totalMs, coreMs, maxRssKb: process.resourceUsage().maxRSS }));
}

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}

const bundleZipArchive = (outDir) => bundleForNode(resolve(here, '../src/storage/zip-archive.ts'), outDir, 'zip-archive.mjs');

/** A tool run under GNU time: wall seconds and maximum resident set in KB. */
function timed(command, args, cwd) {
  const result = spawnSync('/usr/bin/time', ['-f', '%e %M', command, ...args], { cwd, encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`${command} failed: ${result.stderr}`);
  const [seconds, kb] = result.stderr.trim().split('\n').at(-1).split(' ').map(Number);
  return { totalMs: seconds * 1000, maxRssKb: kb };
}

function ours(task, bundle, from, to) {
  const output = execFileSync(process.execPath, [fileURLToPath(import.meta.url), '--child', task, bundle, from, to], {
    encoding: 'utf8',
    maxBuffer: 1 << 20,
  });
  return JSON.parse(output);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const runs = option('runs', 3);
  const totalMb = option('mb', 500);
  const count = option('entries', 50);
  const work = mkdtempSync(join(tmpdir(), 'orvane-zip-bench-'));
  const cleanUp = () => rmSync(work, { recursive: true, force: true });
  process.on('SIGINT', () => {
    cleanUp();
    process.exit(130);
  });
  try {
    const bundle = await bundleZipArchive(join(work, 'bundle'));
    const audio = join(work, 'audio');
    mkdirSync(audio);
    // Random bytes stand in for compressed audio: neither compresses, and CRC cost is the same.
    const entryBytes = Math.floor((totalMb * 1024 * 1024) / count);
    const chunk = Buffer.alloc(entryBytes);
    for (let i = 0; i < count; i++) {
      randomFillSync(chunk);
      writeFileSync(join(audio, `${String(i).padStart(3, '0')}.mp3`), chunk);
    }
    const files = readdirSync(audio).sort();
    console.log(`${count} entries of ${(entryBytes / 1048576).toFixed(1)} MiB, ${((entryBytes * count) / 1048576).toFixed(0)} MiB in all; median of ${runs} runs`);
    console.log(`node ${process.version}; ${execFileSync('zip', ['-v'], { encoding: 'utf8' }).split('\n')[1].trim()}`);

    const rows = {
      'ZipArchive.build (files in, archive out)': [],
      'zip -0 (same files, same archive)': [],
      'ZipArchive.read (archive in, files out)': [],
      'unzip (extract, CRC checked)': [],
      'unzip -t (CRC check only, nothing written)': [],
    };
    for (let run = 0; run < runs; run++) {
      const ourArchive = join(work, 'ours.zip');
      const theirArchive = join(work, 'zip0.zip');
      rmSync(ourArchive, { force: true });
      rmSync(theirArchive, { force: true });
      rows['ZipArchive.build (files in, archive out)'].push(ours('build', bundle, audio, ourArchive));
      rows['zip -0 (same files, same archive)'].push(timed('zip', ['-0', '-q', '-X', theirArchive, ...files], audio));

      for (const folder of ['ours-out', 'unzip-out']) rmSync(join(work, folder), { recursive: true, force: true });
      rows['ZipArchive.read (archive in, files out)'].push(ours('read', bundle, ourArchive, join(work, 'ours-out')));
      rows['unzip (extract, CRC checked)'].push(timed('unzip', ['-q', '-o', ourArchive, '-d', join(work, 'unzip-out')], work));
      rows['unzip -t (CRC check only, nothing written)'].push(timed('unzip', ['-t', '-q', ourArchive], work));
    }

    const width = Math.max(...Object.keys(rows).map((label) => label.length));
    console.log(`${'task'.padEnd(width)}  ${'wall ms'.padStart(8)}  ${'core ms'.padStart(8)}  ${'peak RSS MiB'.padStart(12)}`);
    for (const [label, samples] of Object.entries(rows)) {
      const wall = median(samples.map((sample) => sample.totalMs));
      const core = samples[0].coreMs === undefined ? '' : median(samples.map((sample) => sample.coreMs)).toFixed(0);
      const rss = median(samples.map((sample) => sample.maxRssKb)) / 1024;
      console.log(`${label.padEnd(width)}  ${wall.toFixed(0).padStart(8)}  ${core.padStart(8)}  ${rss.toFixed(0).padStart(12)}`);
    }
    const wallOf = (label) => median(rows[label].map((sample) => sample.totalMs));
    const coreOf = (label) => median(rows[label].map((sample) => sample.coreMs));
    const [build, zip0, read, unzip] = Object.keys(rows);
    console.log(`build / zip -0: ${(wallOf(build) / wallOf(zip0)).toFixed(2)}x wall, ${(coreOf(build) / wallOf(zip0)).toFixed(2)}x core`);
    console.log(`read / unzip:   ${(wallOf(read) / wallOf(unzip)).toFixed(2)}x wall, ${(coreOf(read) / wallOf(unzip)).toFixed(2)}x core`);
    console.log('core ms: the build() or read() call alone, without reading and writing files');
  } finally {
    cleanUp();
  }
}

function asBytes(buffer) {
  return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
}

if (process.argv[2] === '--child') await child(process.argv.slice(3));
else await main();
