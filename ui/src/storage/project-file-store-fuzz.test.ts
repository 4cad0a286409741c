// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryLogger } from '../composition/memory-logger';
import { AppError } from '../model/app-error';
import { ProjectCodec } from '../model/project-codec';
import { TrackIdentity } from '../model/track-identity';
import { fileOf } from './file-bytes';
import type { ImportResult } from './import-result';
import { ProjectFileStore } from './project-file-store';
import { mutatedArchives } from './testing/mutated-archives';
import { ZipArchive } from './zip-archive';

const PROJECT_CODES = ['project.readFailed', 'project.missingManifest', 'project.corruptManifest', 'project.wrongSignature', 'project.futureVersion'];
const HASH = 'c'.repeat(64);
const utf8 = (text: string) => new TextEncoder().encode(text);
const zip = new ZipArchive();

let store: ProjectFileStore;
beforeEach(() => {
  for (const channel of ['log', 'warn', 'error'] as const) vi.spyOn(console, channel).mockImplementation(() => {});
  store = new ProjectFileStore({ logger: new MemoryLogger(), zip, codec: new ProjectCodec(new TrackIdentity()) });
});
afterEach(() => vi.restoreAllMocks());

const readCachedAudio = async (hash: string) => {
  if (hash.startsWith('c')) return utf8('cached audio');
  throw new AppError('audio.cacheMiss', { hash, ext: '.wav' });
};

/** Imports once; answers what came back, or throws when the outcome is not one the import may give. */
async function importWithin(bytes: Uint8Array, label: string, withCache: boolean): Promise<'result' | 'failure'> {
  const file = new File([bytes as Uint8Array<ArrayBuffer>], 'fuzz.ove');
  let result: ImportResult;
  try {
    result = await Promise.race([
      store.importProject(file, withCache ? { readCachedAudio } : {}),
      new Promise<never>((_, reject) => setTimeout(() => reject(new Error(`${label} did not settle within 1 s`)), 1000)),
    ]);
  } catch (error) {
    if (error instanceof AppError && PROJECT_CODES.includes(error.code)) return 'failure';
    throw new Error(`${label} failed with an unexpected error: ${String(error)}`, { cause: error });
  }
  expect(typeof result.name).toBe('string');
  expect(typeof result.color).toBe('string');
  expect(Array.isArray(result.timeline)).toBe(true);
  expect(typeof result.trackSettings).toBe('object');
  for (const file of result.files) expect(fileOf(file)).toBeInstanceOf(File);
  for (const name of result.missingTracks) expect(typeof name).toBe('string');
  return 'result';
}

/** A seeded generator of JSON values of every kind, nested a little. */
function jsonValues(seed: number): () => unknown {
  let state = seed;
  const random = () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return state / 4294967296;
  };
  const leaf = () =>
    [null, true, false, 0, -1, 1.5, 2, 1e308, '', 'orvane', 'tracks/000.wav', HASH, '__proto__', '#e8593a'][Math.floor(random() * 14)];
  const value = (depth: number): unknown => {
    const kind = Math.floor(random() * (depth > 2 ? 1 : 4));
    if (kind === 0) return leaf();
    if (kind === 1) return Array.from({ length: Math.floor(random() * 4) }, () => value(depth + 1));
    const record: Record<string, unknown> = {};
    const keys = ['originalFileName', 'fileName', 'hash', 'id', 'libId', 'name', 'loop', 'start', 'end', 'fx', 'order', 'on', '__proto__'];
    for (let n = Math.floor(random() * 5); n > 0; n--) {
      Object.defineProperty(record, keys[Math.floor(random() * keys.length)], { value: value(depth + 1), enumerable: true, writable: true, configurable: true });
    }
    return record;
  };
  return () => value(0);
}

describe('importProject on damaged and odd project files', () => {
  it('answers a result or one of the five project errors for 3,000 damaged archives', async () => {
    const exported = await store.exportProject({
      name: 'Peça',
      color: '#00796b',
      timeline: [{ id: 'cue_1', libId: 'lib_a.wav_4', name: 'a', loop: false, start: 0, end: null }],
      library: [
        { name: 'a', blob: new File([utf8('RIFF')], 'a.wav') },
        { name: 'b', blob: new File([utf8('OggS')], 'b.ogg') },
      ],
      trackSettings: { a: { loop: false, start: 0, end: null } },
      logText: '{"level":"info"}\n',
    });
    const saved = await store.buildManifest({
      name: 'Salvo',
      color: '',
      timeline: [],
      tracks: [
        { originalFileName: 'c.wav', hash: HASH },
        { originalFileName: 'd.wav', hash: 'd'.repeat(64) },
      ],
      trackSettings: {},
      logText: '',
    });
    const outcomes = { result: 0, failure: 0 };
    let n = 0;
    for (const bytes of mutatedArchives([exported, saved], 3000, 7)) {
      n++;
      outcomes[await importWithin(bytes, `mutant ${n}`, n % 2 === 0)]++;
    }
    expect(outcomes.result).toBeGreaterThan(300);
    expect(outcomes.failure).toBeGreaterThan(300);
  });

  it('answers a result or a project error for 1,000 documents whose members have any JSON type', async () => {
    const next = jsonValues(99);
    const members = ['name', 'color', 'timeline', 'tracks', 'trackSettings'];
    for (let n = 1; n <= 1000; n++) {
      const document: Record<string, unknown> = { app: 'orvane', formatVersion: 1 };
      for (const member of members) if (n % 3 !== 0 || member === 'tracks') document[member] = next();
      if (n % 7 === 0) document.tracks = [next(), { originalFileName: next(), fileName: next(), hash: next() }];
      const bytes = zip.build([
        { name: 'project.json', data: utf8(n % 50 === 0 ? JSON.stringify(next()) : JSON.stringify(document)) },
        { name: 'tracks/000.wav', data: utf8('RIFF') },
      ]);
      await importWithin(bytes, `document ${n}`, n % 2 === 0);
    }
  });
});
