import { describe, expect, it } from 'vitest';
import { filterAudioFiles } from './filter-audio-files';

const files = (...names: string[]) => names.map((name, i) => new File([new Uint8Array(i)], name));
const names = (list: File[]) => list.map((file) => file.name);

describe('filterAudioFiles', () => {
  it('keeps audio files by extension in any case, and orders runs of digits by value', () => {
    expect(names(filterAudioFiles(files('Cue 10.mp3', 'notas.txt', 'Cue 2.mp3', 'Cue 1.mp3', 'FINAL.MP3', 'capa.jpg', 'Tema.aiff', 'sem')))).toEqual([
      'Cue 1.mp3',
      'Cue 2.mp3',
      'Cue 10.mp3',
      'FINAL.MP3',
      'Tema.aiff',
    ]);
  });

  it('sorts accented letters next to their plain letters', () => {
    expect(names(filterAudioFiles(files('Zumbido.wav', 'Água.wav', 'Azul.wav', 'Ábaco.wav', 'Abelha.wav', 'Ébano.wav', 'eco.wav')))).toEqual([
      'Ábaco.wav',
      'Abelha.wav',
      'Água.wav',
      'Azul.wav',
      'Ébano.wav',
      'eco.wav',
      'Zumbido.wav',
    ]);
  });

  it('keeps the given order of equal names, and takes nothing as an empty list', () => {
    const twins = [new File(['a'], 'Tema.ogg'), new File(['bb'], 'Tema.ogg'), new File(['c'], 'Abertura.ogg'), new File(['ddd'], 'Tema.ogg')];
    expect(filterAudioFiles(twins).map((file) => file.size)).toEqual([1, 1, 2, 3]);
    expect(filterAudioFiles(null)).toEqual([]);
    expect(filterAudioFiles(undefined)).toEqual([]);
  });
});
