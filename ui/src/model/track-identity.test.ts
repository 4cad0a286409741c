import { describe, expect, it } from 'vitest';
import { AUDIO_FILE_PATTERN, TrackIdentity, fileExtension, sanitizeFileNameSegment } from './track-identity';

const identity = new TrackIdentity();

describe('track identity', () => {
  it('keys a track by its full name and its size', () => {
    expect(identity.trackKey('Tema.mp3', 1048576)).toBe('lib_Tema.mp3_1048576');
    expect(identity.trackKey('a_b.wav', 0)).toBe('lib_a_b.wav_0');
  });

  it.each([
    ['Abertura.MP3', 'Abertura'],
    ['a.mp3.wav', 'a.mp3'],
    ['notas.txt', 'notas.txt'],
    ['Som.aiff', 'Som'],
    ['Som.aif', 'Som'],
    ['sem extensão', 'sem extensão'],
  ])('shows %s in the library as %s', (file, shown) => {
    expect(identity.baseNameFromFile(file)).toBe(shown);
  });

  it.each([
    ['a.mp3', true], ['A.WAV', true], ['x.m4a', true], ['x.aac', true], ['x.ogg', true],
    ['x.flac', true], ['x.aif', true], ['x.AIFF', true], ['x.mp4', false], ['mp3', false],
    ['x.mp3 ', false], ['x.mp3.txt', false], ['x.opus', false],
  ])('takes %s as audio: %s', (file, audio) => {
    expect(identity.isAudioFile(file)).toBe(audio);
    // The pattern holds no state between tests of different names.
    expect(AUDIO_FILE_PATTERN.test(file)).toBe(audio);
  });
});

describe('file extensions', () => {
  it.each<[string | null | undefined, string]>([
    ['Abertura.WAV', '.wav'],
    ['arquivo.tar.gz', '.gz'],
    ['Tema.Mp3', '.mp3'],
    ['faixa.', '.bin'],
    ['faixa.mp3 ', '.bin'],
    ['sem_ponto', '.bin'],
    ['faixa.m-p3', '.bin'],
    ['faixa.ção', '.bin'],
    ['.hidden', '.hidden'],
    ['', '.bin'],
    [null, '.bin'],
    [undefined, '.bin'],
  ])('of %s is %s', (name, expected) => {
    expect(fileExtension(name)).toBe(expected);
    expect(identity.fileExtension(name)).toBe(expected);
  });
});

describe('file-name segments made safe', () => {
  it.each<[string | null | undefined, string]>([
    ['Ato 1/Cena 2', 'Ato 1_Cena 2'],
    ['Que???', 'Que_'],
    ['  Peça  ', 'Peça'],
    ['a\\b:c*d?e"f<g>h|i', 'a_b_c_d_e_f_g_h_i'],
    ['/:*/', '_'],
    ['\t\n\u00a0 nome \u2003\r\n', 'nome'],
    ['   ', ''],
    ['', ''],
    [null, ''],
    [undefined, ''],
    [' / ', '_'],
  ])('%j becomes %j', (text, expected) => {
    expect(sanitizeFileNameSegment(text)).toBe(expected);
    expect(identity.sanitizeFileNameSegment(text)).toBe(expected);
  });
});
