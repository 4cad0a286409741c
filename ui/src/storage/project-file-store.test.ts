// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryLogger } from '../composition/memory-logger';
import { AppError } from '../model/app-error';
import type { Cue } from '../model/cue';
import { ProjectCodec } from '../model/project-codec';
import { TrackIdentity } from '../model/track-identity';
import { DeferredFile } from './file-bytes';
import { mimeTypeFor } from './mime-type-for';
import { ProjectFileStore } from './project-file-store';
import { ZipArchive } from './zip-archive';
import type { ZipEntry } from './zip-entry';

const zip = new ZipArchive();
const utf8 = (text: string) => new TextEncoder().encode(text);
const HASH_A = 'a'.repeat(64);
const HASH_B = 'b'.repeat(64);
const cue: Cue = { id: 'cue_1_abcde', libId: 'lib_Tema.mp3_3', name: 'Tema', loop: true, start: 1.5, end: null, note: 'entra a banda' };
const settings = { Tema: { loop: true, start: 1.5, end: null } };

let logger: MemoryLogger;
let store: ProjectFileStore;

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  logger = new MemoryLogger();
  store = new ProjectFileStore({ logger, zip, codec: new ProjectCodec(new TrackIdentity()) });
});
afterEach(() => vi.restoreAllMocks());

async function logLines(): Promise<{ level: string; message: string; context?: Record<string, unknown> }[]> {
  const text = await logger.readAll();
  return text === '' ? [] : text.split('\n').slice(0, -1).map((line) => JSON.parse(line));
}

const projectFile = (bytes: Uint8Array, name = 'Peça.ove') => new File([bytes as Uint8Array<ArrayBuffer>], name);
const archiveWith = (document: unknown, extra: ZipEntry[] = []) =>
  zip.build([{ name: 'project.json', data: utf8(typeof document === 'string' ? document : JSON.stringify(document)) }, ...extra]);
const documentWith = (fields: Record<string, unknown>) => ({
  app: 'orvane',
  formatVersion: 1,
  name: 'Peça',
  color: '#00796b',
  timeline: [cue],
  tracks: [],
  trackSettings: settings,
  ...fields,
});
const entriesOf = async (bytes: Uint8Array) => zip.read(bytes);
const manifestOf = async (bytes: Uint8Array) => JSON.parse(new TextDecoder().decode((await entriesOf(bytes))[0].data));

async function failureOf(promise: Promise<unknown>): Promise<AppError> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(AppError);
    return error as AppError;
  }
  throw new Error('expected a failure');
}

describe('mimeTypeFor', () => {
  it.each([
    ['a.mp3', 'audio/mpeg'],
    ['A.WAV', 'audio/wav'],
    ['x.m4a', 'audio/mp4'],
    ['x.aac', 'audio/aac'],
    ['x.ogg', 'audio/ogg'],
    ['x.flac', 'audio/flac'],
    ['x.aif', 'audio/aiff'],
    ['x.AIFF', 'audio/aiff'],
    ['notas.txt', 'application/octet-stream'],
    ['sem extensão', 'application/octet-stream'],
    ['x.mp3 ', 'application/octet-stream'],
  ])('%j is %s', (name, type) => {
    expect(mimeTypeFor(name)).toBe(type);
    expect(store.mimeTypeFor(name)).toBe(type);
  });
});

describe('exportProject', () => {
  const library = () => [
    { name: 'Song', blob: new File([utf8('ID3 song')], 'Song.MP3', { type: 'audio/mpeg' }) },
    { name: 'semext', blob: new File([utf8('raw')], 'semext') },
    { name: 'Aplausos', blob: new Blob([utf8('clap')]) },
  ];

  it('writes project.json, the tracks in library order, then log.txt, and reports each track read', async () => {
    const progress: [number, number][] = [];
    const bytes = await store.exportProject({
      name: 'Peça',
      color: '#00796b',
      timeline: [cue],
      library: library(),
      trackSettings: settings,
      logText: '{"level":"info"}\n',
      onProgress: (done, total) => progress.push([done, total]),
    });
    const entries = await entriesOf(bytes);
    expect(entries.map((entry) => entry.name)).toEqual(['project.json', 'tracks/000.mp3', 'tracks/001.bin', 'tracks/002.bin', 'log.txt']);
    expect(entries.slice(1, 4).map((entry) => new TextDecoder().decode(entry.data))).toEqual(['ID3 song', 'raw', 'clap']);
    expect(new TextDecoder().decode(entries[4].data)).toBe('{"level":"info"}\n');
    expect(progress).toEqual([
      [1, 3],
      [2, 3],
      [3, 3],
    ]);

    const text = new TextDecoder().decode(entries[0].data);
    expect(text.startsWith('{\n  "app": "orvane",\n  "formatVersion": 1,')).toBe(true);
    expect(text.endsWith('}')).toBe(true);
    expect(entries[0].data[0]).toBe(0x7b); // no byte-order mark
    expect(JSON.parse(text)).toEqual({
      app: 'orvane',
      formatVersion: 1,
      name: 'Peça',
      color: '#00796b',
      savedAt: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
      timeline: [cue],
      tracks: [
        { originalFileName: 'Song.MP3', fileName: 'tracks/000.mp3' },
        { originalFileName: 'semext', fileName: 'tracks/001.bin' },
        { originalFileName: 'Aplausos.bin', fileName: 'tracks/002.bin' },
      ],
      trackSettings: settings,
    });
  });

  it('numbers entries with at least three digits: 000, 012, 1234', async () => {
    const many = Array.from({ length: 1235 }, (_, i) => ({ name: `t${i}`, blob: new File([new Uint8Array([i & 0xff])], `t${i}.ogg`) }));
    const names = (await entriesOf(await store.exportProject({ name: '', color: '', timeline: [], library: many, trackSettings: {}, logText: '' }))).map(
      (entry) => entry.name,
    );
    expect(names).toHaveLength(1236);
    expect([names[1], names[13], names[1000], names[1235]]).toEqual(['tracks/000.ogg', 'tracks/012.ogg', 'tracks/999.ogg', 'tracks/1234.ogg']);
  });

  it('with an empty library holds project.json and the log, and never reports progress', async () => {
    const onProgress = vi.fn();
    const bytes = await store.exportProject({ name: '', color: '', timeline: [], library: [], trackSettings: {}, logText: 'x', onProgress });
    expect((await entriesOf(bytes)).map((entry) => entry.name)).toEqual(['project.json', 'log.txt']);
    expect(await manifestOf(bytes)).toMatchObject({ name: '', color: '#e8593a', tracks: [] });
    expect(onProgress).not.toHaveBeenCalled();
  });

  it('stamps savedAt after the last track was read', async () => {
    let tracksRead = 0;
    const slowTrack = (name: string) => ({
      name,
      blob: Object.assign(new Blob([utf8(name)]), {
        name: `${name}.wav`,
        arrayBuffer: async () => {
          await new Promise((resolve) => setTimeout(resolve, 5));
          tracksRead++;
          return utf8(name).buffer;
        },
      }),
    });
    const readsWhenStamped: number[] = [];
    const clocked = new ProjectFileStore({
      logger,
      zip,
      codec: new ProjectCodec(new TrackIdentity(), () => {
        readsWhenStamped.push(tracksRead);
        return new Date();
      }),
    });
    await clocked.exportProject({ name: 'a', color: '', timeline: [], library: [slowTrack('a'), slowTrack('b')], trackSettings: {}, logText: '' });
    expect(readsWhenStamped).toEqual([2]);
  });

  it('passes on a track whose bytes cannot be read, and logs nothing', async () => {
    const broken = { name: 'x', blob: Object.assign(new Blob([]), { arrayBuffer: () => Promise.reject(new Error('NotReadableError')) }) };
    await expect(
      store.exportProject({ name: '', color: '', timeline: [], library: [broken], trackSettings: {}, logText: '' }),
    ).rejects.toThrow('NotReadableError');
    expect(await logLines()).toEqual([]);
  });
});

describe('buildManifest', () => {
  it('writes project.json with hash references only, then log.txt when the log is not empty', async () => {
    const tracks = [{ originalFileName: 'Tema.mp3', hash: HASH_A, blob: 'dropped', size: 3 }];
    const bytes = await store.buildManifest({ name: 'Peça', color: '#00796b', timeline: [cue], tracks, trackSettings: settings, logText: 'linha\n' });
    expect((await entriesOf(bytes)).map((entry) => entry.name)).toEqual(['project.json', 'log.txt']);
    expect((await manifestOf(bytes)).tracks).toEqual([{ originalFileName: 'Tema.mp3', hash: HASH_A }]);

    const noLog = await store.buildManifest({ name: '', color: '', timeline: [], tracks: [], trackSettings: {}, logText: '' });
    expect((await entriesOf(noLog)).map((entry) => entry.name)).toEqual(['project.json']);
  });
});

describe('importProject checks, in order, each logged before it is raised', () => {
  it.each([
    {
      label: 'bytes that are not a ZIP',
      bytes: () => utf8('ID3 definitely not an archive'),
      code: 'project.readFailed',
      params: { detail: 'zip.noEocd' },
      log: { message: 'Falha ao ler o .zip do projeto', context: { fileName: 'Peça.ove', size: 29, error: 'zip.noEocd' } },
    },
    {
      label: 'an entry with an unsupported method',
      bytes: () => {
        const bytes = archiveWith(documentWith({}));
        new DataView(bytes.buffer).setUint16(bytes.length - 22 - 46 - 12 + 10, 14, true);
        return bytes;
      },
      code: 'project.readFailed',
      params: { detail: 'zip.unsupportedCompression {"name":"project.json"}' },
      log: { message: 'Falha ao ler o .zip do projeto' },
    },
    {
      label: 'project.json only inside a folder',
      bytes: () => zip.build([{ name: 'backup/project.json', data: utf8(JSON.stringify(documentWith({}))) }]),
      code: 'project.missingManifest',
      params: {},
      log: { message: 'project.json ausente no .zip do projeto', context: { fileName: 'Peça.ove' } },
    },
    {
      label: 'a manifest that is not JSON',
      bytes: () => archiveWith('{"app": "orvane",'),
      code: 'project.corruptManifest',
      params: {},
      log: { message: 'project.json corrompido dentro do .zip', context: { fileName: 'Peça.ove', error: expect.stringMatching(/JSON/) } },
    },
    {
      label: 'the signature in upper case',
      bytes: () => archiveWith(documentWith({ app: 'ORVANE', formatVersion: 2 })),
      code: 'project.wrongSignature',
      params: {},
      log: { message: 'Assinatura do app não bate no project.json', context: { fileName: 'Peça.ove', signature: 'ORVANE' } },
    },
    {
      label: 'a manifest that is JSON null',
      bytes: () => archiveWith('null'),
      code: 'project.wrongSignature',
      params: {},
      log: { message: 'Assinatura do app não bate no project.json', context: { fileName: 'Peça.ove', signature: null } },
    },
    {
      label: 'format version 2',
      bytes: () => archiveWith(documentWith({ formatVersion: 2 })),
      code: 'project.futureVersion',
      params: {},
      log: { message: 'Versão do formato de projeto não suportada', context: { fileName: 'Peça.ove', formatVersion: 2, supported: 1 } },
    },
    {
      label: 'a format version written as text',
      bytes: () => archiveWith(documentWith({ formatVersion: '1' })),
      code: 'project.futureVersion',
      params: {},
      log: { message: 'Versão do formato de projeto não suportada', context: { fileName: 'Peça.ove', formatVersion: '1', supported: 1 } },
    },
    {
      label: 'no format version',
      bytes: () => archiveWith(documentWith({ formatVersion: undefined })),
      code: 'project.futureVersion',
      params: {},
      log: { message: 'Versão do formato de projeto não suportada', context: { fileName: 'Peça.ove', formatVersion: null, supported: 1 } },
    },
  ])('$label fails with $code', async ({ bytes, code, params, log }) => {
    const error = await failureOf(store.importProject(projectFile(bytes())));
    expect(error).toMatchObject({ code, params });
    expect(await logLines()).toEqual([expect.objectContaining({ level: 'error', ...log })]);
  });

  it('keeps the reader’s error as the source of project.readFailed', async () => {
    const error = await failureOf(store.importProject(projectFile(utf8('nope'))));
    expect(error.source).toBeInstanceOf(AppError);
    expect((error.source as AppError).code).toBe('zip.noEocd');
  });

  it.each([
    ['a bounds error', () => {
      const bytes = archiveWith(documentWith({}));
      new DataView(bytes.buffer).setUint32(bytes.length - 6, bytes.length + 10, true);
      return projectFile(bytes);
    }],
    ['a file that cannot be read', () => Object.assign(projectFile(new Uint8Array(0)), { arrayBuffer: () => Promise.reject(new Error('EACCES')) })],
  ])('turns %s into project.readFailed with its message as detail', async (_label, file) => {
    const error = await failureOf(store.importProject(file()));
    expect(error.code).toBe('project.readFailed');
    expect(error.params.detail).toBe((error.source as Error).message);
  });

  it.each([0, 1, -3, 0.5])('accepts format version %s', async (formatVersion) => {
    await expect(store.importProject(projectFile(archiveWith(documentWith({ formatVersion }))))).resolves.toMatchObject({ name: 'Peça' });
  });

  it('lets a later project.json replace an earlier one', async () => {
    const bytes = zip.build([
      { name: 'project.json', data: utf8('not json') },
      { name: 'project.json', data: utf8(JSON.stringify(documentWith({ name: 'Segunda' }))) },
    ]);
    expect((await store.importProject(projectFile(bytes))).name).toBe('Segunda');
  });
});

describe('importProject track resolution', () => {
  const wav = (text: string) => utf8(`RIFF${text}`);

  it('reads back a complete export whole', async () => {
    const exported = await store.exportProject({
      name: 'Peça',
      color: '#00796b',
      timeline: [cue],
      library: [
        { name: 'Tema', blob: new File([wav('tema')], 'Tema.mp3') },
        { name: 'Chuva', blob: new File([wav('chuva')], 'Chuva.WAV') },
      ],
      trackSettings: settings,
      logText: 'ignored on import\n',
    });
    const result = await store.importProject(projectFile(exported));
    expect(result).toMatchObject({ name: 'Peça', color: '#00796b', timeline: [cue], trackSettings: settings, missingTracks: [] });
    expect(result.files.map((file) => [file.name, file.type, file.size])).toEqual([
      ['Tema.mp3', 'audio/mpeg', 8],
      ['Chuva.WAV', 'audio/wav', 9],
    ]);
    expect(new TextDecoder().decode(await result.files[1].arrayBuffer())).toBe('RIFFchuva');
    expect((await logLines()).at(-1)).toEqual(
      expect.objectContaining({
        level: 'info',
        message: 'Projeto importado com sucesso',
        context: { fileName: 'Peça.ove', cues: 1, tracks: 2, tracksMissing: 0 },
      }),
    );
  });

  it('resolves each reference by entry, by cache or not at all, warning for every missing track', async () => {
    const readCachedAudio = vi.fn(async (hash: string) => {
      if (hash === HASH_A) return wav('cached');
      throw new AppError('audio.cacheMiss', { hash, ext: '.wav' });
    });
    const tracks = [
      { originalFileName: 'dentro.ogg', fileName: 'tracks/000.ogg' },
      { originalFileName: 'fora.ogg', fileName: 'tracks/001.ogg' },
      { originalFileName: 'ambos.wav', fileName: 'tracks/009.wav', hash: HASH_A },
      { originalFileName: 'cache.wav', hash: HASH_A },
      { originalFileName: 'semcache.wav', hash: HASH_B },
      { originalFileName: 'nada.wav' },
      { originalFileName: 'dentro.ogg', fileName: 'tracks/000.ogg' },
    ];
    const bytes = archiveWith(documentWith({ tracks }), [{ name: 'tracks/000.ogg', data: utf8('OggS') }]);
    const result = await store.importProject(projectFile(bytes, 'misto.ovp'), { readCachedAudio });

    expect(result.files.map((file) => [file.name, file.type])).toEqual([
      ['dentro.ogg', 'audio/ogg'],
      ['cache.wav', 'audio/wav'],
      ['dentro.ogg', 'audio/ogg'],
    ]);
    // The track read from the cache says under which hash, so it is not hashed and cached again.
    expect(result.files.map((file) => (file instanceof DeferredFile ? file.cacheHash : 'a file'))).toEqual([null, HASH_A, null]);
    expect(result.missingTracks).toEqual(['fora.ogg', 'ambos.wav', 'semcache.wav', 'nada.wav']);
    expect(readCachedAudio.mock.calls).toEqual([
      [HASH_A, '.wav'],
      [HASH_B, '.wav'],
    ]);
    expect(await logLines()).toEqual([
      expect.objectContaining({
        level: 'warn',
        message: 'Áudio referenciado não encontrado dentro do arquivo - faixa marcada como ausente',
        context: { fileName: 'misto.ovp', track: 'fora.ogg' },
      }),
      expect.objectContaining({ level: 'warn', context: { fileName: 'misto.ovp', track: 'ambos.wav' } }),
      expect.objectContaining({
        level: 'warn',
        message: 'Áudio referenciado não encontrado no cache - faixa marcada como ausente',
        context: { fileName: 'misto.ovp', track: 'semcache.wav', hash: HASH_B, error: `audio.cacheMiss {"hash":"${HASH_B}","ext":".wav"}` },
      }),
      expect.objectContaining({
        level: 'warn',
        message: 'Referência de faixa sem fileName nem hash - faixa marcada como ausente',
        context: { fileName: 'misto.ovp', track: 'nada.wav' },
      }),
      expect.objectContaining({
        level: 'info',
        message: 'Projeto importado com sucesso',
        context: { fileName: 'misto.ovp', cues: 1, tracks: 3, tracksMissing: 4 },
      }),
    ]);
  });

  it('reads cached tracks several at once, and still gives the files and the warnings in document order', async () => {
    const tracks = Array.from({ length: 100 }, (_, i) => ({ originalFileName: `Deixa ${i}.wav`, hash: `${i}`.padStart(64, '0') }));
    const reads: { hash: string; finish: () => void }[] = [];
    let mostAtOnce = 0;
    let underWay = 0;
    const readCachedAudio = (hash: string) =>
      new Promise<Uint8Array>((resolve, reject) => {
        underWay += 1;
        mostAtOnce = Math.max(mostAtOnce, underWay);
        reads.push({
          hash,
          finish: () => {
            underWay -= 1;
            // Track 7's audio is not in the cache.
            if (Number(hash) === 7) reject(new AppError('audio.cacheMiss', { hash, ext: '.wav' }));
            else resolve(wav(hash.slice(-2)));
          },
        });
      });
    const importing = store.importProject(projectFile(archiveWith(documentWith({ tracks })), 'grande.ovp'), { readCachedAudio });
    // The reads end last first.
    for (let round = 0; round < 40 && reads.length < tracks.length; round++) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      for (const read of reads.splice(0).reverse()) read.finish();
    }
    await new Promise((resolve) => setTimeout(resolve, 0));
    reads.splice(0).forEach((read) => read.finish());
    const result = await importing;

    // Two of the shell's messages' worth: bounded, not the whole show.
    expect(mostAtOnce).toBeGreaterThan(1);
    expect(mostAtOnce).toBeLessThanOrEqual(64);
    expect(result.files.map((file) => file.name)).toEqual(tracks.filter((_, i) => i !== 7).map((track) => track.originalFileName));
    expect(new TextDecoder().decode(await result.files[12].arrayBuffer())).toBe('RIFF13');
    expect(result.missingTracks).toEqual(['Deixa 7.wav']);
    expect((await logLines()).map((line) => line.context?.track ?? line.message)).toEqual(['Deixa 7.wav', 'Projeto importado com sucesso']);
  });

  it('opens a saved project where there is no audio cache with every track missing, and the rest intact', async () => {
    const saved = await store.buildManifest({
      name: 'Ensaio',
      color: '#283593',
      timeline: [cue],
      tracks: [
        { originalFileName: 'Tema.mp3', hash: HASH_A },
        { originalFileName: 'Chuva.wav', hash: HASH_B },
      ],
      trackSettings: settings,
      logText: '',
    });
    const result = await store.importProject(projectFile(saved, 'Ensaio.ovp'));
    expect(result).toEqual({ name: 'Ensaio', color: '#283593', timeline: [cue], files: [], trackSettings: settings, missingTracks: ['Tema.mp3', 'Chuva.wav'] });
    const warnings = (await logLines()).filter((line) => line.level === 'warn');
    expect(warnings.map((line) => [line.message, line.context])).toEqual([
      ['Projeto referencia áudio em cache, mas este ambiente não tem cache de áudio - faixa marcada como ausente', { fileName: 'Ensaio.ovp', track: 'Tema.mp3' }],
      ['Projeto referencia áudio em cache, mas este ambiente não tem cache de áudio - faixa marcada como ausente', { fileName: 'Ensaio.ovp', track: 'Chuva.wav' }],
    ]);
  });

  it('gives defaults for a document without name, colour, cues, tracks or settings', async () => {
    const result = await store.importProject(projectFile(archiveWith({ app: 'orvane', formatVersion: 1 })));
    expect(result).toEqual({ name: '', color: '#e8593a', timeline: [], files: [], trackSettings: {}, missingTracks: [] });
  });
});
