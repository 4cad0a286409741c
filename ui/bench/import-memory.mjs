#!/usr/bin/env node
// Bytes alive when the first track of an imported complete export is handed to decode, as a
// multiple of the archive's size: the real read path (the desktop project store's read, the
// project file service's import, the first track's bytes read as the decode reads them) in
// Node, over a ~500 MB .ove on disk. Beside it, the bare counterpart: the archive read alone.
//
//   cd ui && node --expose-gc bench/import-memory.mjs [--mb 500] [--tracks 50]
//
// Figures: the script engine's array buffers and the process's resident set, each less the
// same taken before the read; "held" is before a garbage collection (what a page that has
// not collected yet carries), "kept" after one (what the result still refers to).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { bundleForNode } from './bundle-for-node.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};

if (typeof globalThis.gc !== 'function') {
  console.error('run with node --expose-gc');
  process.exit(2);
}

const bundle = (outDir) => bundleForNode(resolve(here, 'import-memory-parts.ts'), outDir, 'parts.mjs');

const settle = async () => {
  for (let i = 0; i < 3; i++) {
    globalThis.gc();
    await new Promise((r) => setTimeout(r, 20));
  }
};
const sample = () => {
  const { arrayBuffers, rss } = process.memoryUsage();
  return { arrayBuffers, rss };
};
const over = (now, base, size) =>
  `array buffers ${((now.arrayBuffers - base.arrayBuffers) / size).toFixed(2)} ×, resident ${((now.rss - base.rss) / size).toFixed(2)} ×`;

const work = mkdtempSync(join(tmpdir(), 'orvane-import-memory-'));
try {
  const { readPath } = await import(pathToFileURL(await bundle(join(work, 'bundle'))).href);
  const { store, files } = readPath(work);
  const tracks = option('tracks', 50);
  const trackBytes = Math.floor((option('mb', 500) << 20) / tracks);
  const path = join(work, 'Grande.ove');
  {
    const library = Array.from({ length: tracks }, (_, i) => {
      const bytes = new Uint8Array(trackBytes);
      for (let at = 0; at < bytes.length; at += 4096) bytes[at] = (at + i) & 255;
      return { name: `Faixa ${i}`, blob: new File([bytes], `Faixa ${i}.wav`, { type: 'audio/wav' }) };
    });
    const exported = await files.exportProject({ name: 'Grande', color: '', timeline: [], library, trackSettings: {}, logText: '' });
    writeFileSync(path, exported);
  }
  await settle();

  // The bare counterpart: the file's bytes read, and nothing more.
  const bareBase = sample();
  let bare = await readFile(path);
  const size = bare.byteLength;
  const bareHeld = sample();
  bare = null;
  await settle();

  const base = sample();
  let result = await files.importProject(await store.readProjectFile(path), {});
  // What the decode of the first track is handed: its bytes, read from its file.
  let first = await result.files[0].arrayBuffer();
  const held = sample();
  await settle();
  const kept = sample();
  const found = result.files.length;
  result = null;
  first = null;

  const mb = (size / 2 ** 20).toFixed(0);
  console.log(`import of a ${mb} MB complete export (${found} tracks), bytes alive at the first decode, as a multiple of the archive:`);
  console.log(`  the program's read path: held ${over(held, base, size)}; kept ${over(kept, base, size)}`);
  console.log(`  bare read of the file:   held ${over(bareHeld, bareBase, size)}`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
