#!/usr/bin/env node
// The page's longest pause while a complete export's archive is built from SIZE_MB (500) of
// tracks: ZipArchive's one-go build (the CRC and copy of every byte in one task, as the
// export ran it before) beside its build a slice at a time (what the export runs now), and
// beside two bare counterparts: the same bytes copied into one buffer in one go with no CRC,
// and the process left idle for as long as the slices took.
// A zero-delay timer chain in this Node process stands in for the page's event loop; the
// archives of both builds are compared byte for byte.
//
//   cd ui && node bench/export-build.mjs     (SIZE_MB=n)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { loadAverage } from './big-show.mjs';
import { bundleForNode } from './bundle-for-node.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const sizeMb = Number(process.env.SIZE_MB ?? 500);
const tracks = 50;

const bundle = (outDir) => bundleForNode(resolve(here, '../src/storage/zip-archive.ts'), outDir, 'zip-archive.mjs');

/** The longest gap between runs of a zero-delay timer while `work` runs, and its length. */
async function longestPause(work) {
  let longest = 0;
  let last = performance.now();
  let running = true;
  const tick = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (running) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  await new Promise((r) => setTimeout(r, 5));
  const from = performance.now();
  const result = await work();
  const seconds = (performance.now() - from) / 1000;
  running = false;
  await new Promise((r) => setTimeout(r, 5));
  return { longest, seconds, result };
}

const work = mkdtempSync(join(tmpdir(), 'orvane-export-build-'));
try {
  const { ZipArchive } = await import(pathToFileURL(await bundle(join(work, 'bundle'))).href);
  const zip = new ZipArchive();
  const size = Math.floor((sizeMb << 20) / tracks);
  const entries = Array.from({ length: tracks }, (_, i) => {
    const data = new Uint8Array(size);
    for (let at = 0; at < size; at += 512) data[at] = (at * 7 + i) & 255;
    return { name: `tracks/${String(i).padStart(3, '0')}.wav`, data };
  });
  const date = new Date();
  const line = (label, { longest, seconds }) =>
    console.log(`  ${label.padEnd(44)} ${seconds.toFixed(2)} s, longest pause ${longest.toFixed(1)} ms`);
  console.log(`building the archive of a ${sizeMb} MB complete export (${tracks} tracks) (${loadAverage()})`);
  for (let turn = 0; turn < 2; turn++) {
    const bare = await longestPause(async () => {
      const out = new Uint8Array(entries.reduce((sum, e) => sum + e.data.length, 0));
      let at = 0;
      for (const e of entries) {
        out.set(e.data, at);
        at += e.data.length;
      }
      return out.length;
    });
    const whole = await longestPause(async () => zip.build(entries, { date }));
    const stepped = await longestPause(() => zip.buildInSteps(entries, { date }));
    const idle = await longestPause(() => new Promise((r) => setTimeout(r, stepped.seconds * 1000)));
    line('bare: the same bytes copied in one go', bare);
    line('one go (before)', whole);
    line('a slice at a time (now)', stepped);
    line('bare: idle as long as the slices took', idle);
    if (Buffer.compare(whole.result, stepped.result) !== 0) throw new Error('the two builds gave different archives');
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
