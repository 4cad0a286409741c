import { describe, expect, it } from 'vitest';
import { AppError } from './app-error';
import type { Cue } from './cue';
import { ProjectCodec, type ArchiveEntry } from './project-codec';
import { TrackIdentity } from './track-identity';

const fixedNow = () => new Date(Date.UTC(2024, 2, 9, 18, 5, 7, 42));
const codec = new ProjectCodec(new TrackIdentity(), fixedNow);
const utf8 = (text: string) => new TextEncoder().encode(text);
const archive = (manifest: unknown, extra: ArchiveEntry[] = []): ArchiveEntry[] => [
  { name: 'project.json', data: utf8(typeof manifest === 'string' ? manifest : JSON.stringify(manifest)) },
  ...extra,
];
const HASH = 'a'.repeat(64);
const cue: Cue = { id: 'cue_1_abcde', libId: 'lib_Tema.mp3_10', name: 'Tema', loop: false, start: 0, end: null };
const valid = { app: 'orvane', formatVersion: 1, name: 'Peça', color: '#00796b', timeline: [cue], tracks: [], trackSettings: {} };

function codeOf(run: () => unknown): string | undefined {
  try {
    run();
  } catch (error) {
    expect(error).toBeInstanceOf(AppError);
    return (error as AppError).code;
  }
  return undefined;
}

describe('building a project document', () => {
  it('writes the members in order, with the signature, version and time', () => {
    const timeline = [cue];
    const tracks = [{ originalFileName: 'Tema.mp3', hash: HASH }];
    const trackSettings = { Tema: { loop: true, start: 1, end: null } };
    const doc = codec.buildDocument({ name: 'Peça', color: '#0277bd', timeline, tracks, trackSettings });
    expect(Object.keys(doc)).toEqual(['app', 'formatVersion', 'name', 'color', 'savedAt', 'timeline', 'tracks', 'trackSettings']);
    expect(doc).toMatchObject({ app: 'orvane', formatVersion: 1, name: 'Peça', color: '#0277bd', savedAt: '2024-03-09T18:05:07.042Z' });
    expect(doc.timeline).toBe(timeline);
    expect(doc.tracks).toBe(tracks);
    expect(doc.trackSettings).toBe(trackSettings);
  });

  it.each([
    ['empty', '', ''],
    ['missing', undefined, undefined],
    ['null', null, null],
  ])('puts the empty name and the default colour in place of %s ones', (_, name, color) => {
    const doc = codec.buildDocument({ name, color, timeline: [], tracks: [], trackSettings: {} });
    expect(doc.name).toBe('');
    expect(doc.color).toBe('#e8593a');
  });

  it('reads back what it wrote', () => {
    const doc = codec.buildDocument({ name: 'Ensaio', color: '#283593', timeline: [cue], tracks: [], trackSettings: {} });
    const read = codec.readDocument(archive(JSON.stringify(doc, null, 2)));
    expect(read).toEqual({ name: 'Ensaio', color: '#283593', timeline: [cue], trackSettings: {}, tracks: [] });
  });
});

describe('names around a project', () => {
  it.each<[number, string | null, string]>([
    [0, 'Abertura.wav', 'tracks/000.wav'],
    [7, 'Tema.MP3', 'tracks/007.mp3'],
    [12, 'sem_extensao', 'tracks/012.bin'],
    [999, 'x.flac', 'tracks/999.flac'],
    [1234, 'x.ogg', 'tracks/1234.ogg'],
    [3, null, 'tracks/003.bin'],
  ])('position %i of %s is stored as %s', (position, name, expected) => {
    expect(codec.trackFileName(position, name)).toBe(expected);
  });

  it.each<[string | null | undefined, string, string]>([
    ['Minha Peça', 'ovp', 'Minha Peça.ovp'],
    ['   ', 'ovp', 'projeto.ovp'],
    ['', 'ove', 'projeto.ove'],
    [undefined, 'ove', 'projeto.ove'],
    ['Ato 1/Ato 2', 'ove', 'Ato 1_Ato 2.ove'],
    ['  Estreia: "Hamlet"?  ', 'ovp', 'Estreia_ _Hamlet_.ovp'],
    ['???', 'ovp', '_.ovp'],
  ])('the download name of %j with %s is %j', (name, extension, expected) => {
    expect(codec.projectDownloadFileName(name, extension)).toBe(expected);
  });
});

describe('the checks on a document read from an archive', () => {
  it.each<[string, ArchiveEntry[], string]>([
    ['no project.json', [{ name: 'log.txt', data: utf8('x') }], 'project.missingManifest'],
    ['project.json only inside a folder', [{ name: 'pasta/project.json', data: utf8(JSON.stringify(valid)) }], 'project.missingManifest'],
    ['a name differing in letter case', [{ name: 'Project.json', data: utf8(JSON.stringify(valid)) }], 'project.missingManifest'],
    ['text that is not JSON', archive('{"app": "orvane",'), 'project.corruptManifest'],
    ['an empty manifest', archive(''), 'project.corruptManifest'],
    ['bytes that are not UTF-8', [{ name: 'project.json', data: new Uint8Array([0x7b, 0xff, 0xfe, 0x7d]) }], 'project.corruptManifest'],
    ['the JSON null', archive('null'), 'project.wrongSignature'],
    ['an array', archive('[]'), 'project.wrongSignature'],
    ['a number', archive('1'), 'project.wrongSignature'],
    ['a string', archive('"orvane"'), 'project.wrongSignature'],
    ['no app at all', archive({ formatVersion: 1 }), 'project.wrongSignature'],
    ['the app in upper case', archive({ ...valid, app: 'ORVANE' }), 'project.wrongSignature'],
    ['another app, before its version is looked at', archive({ ...valid, app: 'other', formatVersion: 99 }), 'project.wrongSignature'],
    ['a newer version', archive({ ...valid, formatVersion: 2 }), 'project.futureVersion'],
    ['a version just above 1', archive({ ...valid, formatVersion: 1.01 }), 'project.futureVersion'],
    ['a version written as text', archive({ ...valid, formatVersion: '1' }), 'project.futureVersion'],
    ['no version', archive({ ...valid, formatVersion: undefined }), 'project.futureVersion'],
    ['a null version', archive({ ...valid, formatVersion: null }), 'project.futureVersion'],
  ])('refuse %s', (_, entries, code) => {
    expect(codeOf(() => codec.readDocument(entries))).toBe(code);
  });

  it.each([1, 0, -3, 0.5])('accept format version %s', (formatVersion) => {
    expect(codeOf(() => codec.readDocument(archive({ ...valid, formatVersion })))).toBeUndefined();
  });

  it('take a later entry of the same name over an earlier one', () => {
    const entries = [...archive({ ...valid, app: 'x' }), ...archive(valid)];
    expect(codec.readDocument(entries).name).toBe('Peça');
    expect(codec.readDocument(new Map([['project.json', utf8(JSON.stringify(valid))]])).name).toBe('Peça');
  });

  it('strip a leading byte-order mark rather than refuse the document', () => {
    expect(codec.readDocument(archive('\ufeff' + JSON.stringify(valid))).name).toBe('Peça');
  });

  it('wrap any failure of the archive reader with its plain description', () => {
    const zip = new AppError('zip.noEocd');
    const wrapped = codec.readFailed(zip);
    expect(wrapped.code).toBe('project.readFailed');
    expect(wrapped.params).toEqual({ detail: 'zip.noEocd' });
    expect(wrapped.source).toBe(zip);
    expect(codec.readFailed(new AppError('zip.unsupportedCompression', { name: 'a.mp3' })).params.detail)
      .toBe('zip.unsupportedCompression {"name":"a.mp3"}');
    expect(codec.readFailed(new RangeError('offset')).params.detail).toBe('offset');
  });
});

describe('what a checked document hands on', () => {
  it('fills in a document that leaves out tracks, timeline, settings, name and colour', () => {
    expect(codec.readDocument(archive({ app: 'orvane', formatVersion: 1 }))).toEqual({
      name: '', color: '#e8593a', timeline: [], trackSettings: {}, tracks: [],
    });
  });

  it('says where each track is to be found, in document order', () => {
    const tracks = [
      { originalFileName: 'Tema.MP3', fileName: 'tracks/000.mp3' },
      { originalFileName: 'Chuva.wav', hash: HASH.toUpperCase() },
      { originalFileName: 'Ambos.ogg', fileName: 'tracks/002.ogg', hash: HASH },
      { originalFileName: 'Nada.flac' },
      { originalFileName: 'Vazio.aif', fileName: '', hash: '' },
      { originalFileName: 'Tema.MP3', fileName: 'tracks/004.mp3' },
    ];
    expect(codec.readDocument(archive({ ...valid, tracks })).tracks).toEqual([
      { kind: 'entry', originalFileName: 'Tema.MP3', fileName: 'tracks/000.mp3' },
      { kind: 'cache', originalFileName: 'Chuva.wav', hash: HASH, extension: '.wav' },
      { kind: 'entry', originalFileName: 'Ambos.ogg', fileName: 'tracks/002.ogg' },
      { kind: 'none', originalFileName: 'Nada.flac' },
      { kind: 'none', originalFileName: 'Vazio.aif' },
      { kind: 'entry', originalFileName: 'Tema.MP3', fileName: 'tracks/004.mp3' },
    ]);
  });

  it('never lets a hash name a file outside the audio cache', () => {
    const tracks = [
      { originalFileName: 'a.mp3', hash: '../../../etc/passwd' },
      { originalFileName: 'b.mp3', hash: 'abc' },
      { originalFileName: 'c.mp3', hash: `${'a'.repeat(63)}/` },
    ];
    const sources = codec.readDocument(archive({ ...valid, tracks })).tracks;
    expect(sources.map((s) => s.kind)).toEqual(['none', 'none', 'none']);
  });

  it('takes the cues as written, keeping fields it does not know', () => {
    const written = {
      ...cue, end: 12, fadeInSec: 1.5, fadeOutSec: 0, tagColor: '#c0392b', note: 'entra no escuro',
      fx: { order: ['eq', 'fade'], eq: { on: true, lowDb: 3, midDb: 0, highDb: -2 }, fade: { on: false } },
      futureField: { x: 1 },
    };
    const [read] = codec.readDocument(archive({ ...valid, timeline: [written] })).timeline;
    expect(read).toEqual(written);
  });

  it('skips members of the wrong type instead of refusing the project', () => {
    const timeline = [
      null, 3, 'cue', [cue],
      { ...cue, id: 7 },
      { ...cue, id: 'ok', loop: 'yes', start: '2', end: 'fim', fadeInSec: '1', tagColor: 5, note: ['x'], fx: 'reverb' },
      { ...cue, id: 'fx', fx: { order: 'eq', reverb: { on: true, mix: '0.5', size: 0.2 }, delay: { on: 1, timeMs: 10, feedback: 0 }, eq: null, chorus: { on: false, depthMs: 5, rateHz: 1 } } },
    ];
    const doc = codec.readDocument(archive({
      ...valid, name: 42, color: 7, timeline, tracks: { length: 1 },
      trackSettings: { Tema: { loop: 1, start: 'x', end: 4 }, Outra: 'x', Terceira: { loop: true, start: 2, end: null } },
    }));
    expect(doc.name).toBe('');
    expect(doc.color).toBe('#e8593a');
    expect(doc.tracks).toEqual([]);
    expect(doc.timeline).toEqual([
      { ...cue, id: 'ok', loop: false, start: 0, end: null, tagColor: undefined, note: undefined, fadeInSec: undefined, fx: undefined },
      { ...cue, id: 'fx', fx: { chorus: { on: false, depthMs: 5, rateHz: 1 } } },
    ].map((c) => JSON.parse(JSON.stringify(c))));
    expect(doc.trackSettings).toEqual({
      Tema: { loop: false, start: 0, end: 4 },
      Terceira: { loop: true, start: 2, end: null },
    });
  });

  it('skips track references that are not records or have no file name', () => {
    const tracks = [null, 'x', [], { hash: HASH }, { originalFileName: 3, fileName: 'tracks/000.mp3' }, { originalFileName: 'ok.mp3', fileName: 5, hash: HASH }];
    expect(codec.readDocument(archive({ ...valid, tracks })).tracks).toEqual([
      { kind: 'cache', originalFileName: 'ok.mp3', hash: HASH, extension: '.mp3' },
    ]);
  });

  it('cannot be led to change a prototype by a track named "__proto__"', () => {
    const manifest = `{"app":"orvane","formatVersion":1,"trackSettings":{"__proto__":{"loop":true,"start":1,"end":2}}}`;
    const settings = codec.readDocument(archive(manifest)).trackSettings;
    expect(Object.getPrototypeOf(settings)).toBe(Object.prototype);
    expect(Object.keys(settings)).toEqual(['__proto__']);
    expect(({} as Record<string, unknown>).loop).toBeUndefined();
  });
});
