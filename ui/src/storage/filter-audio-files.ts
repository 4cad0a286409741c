import { AUDIO_FILE_PATTERN } from '../model/audio-file-pattern';

// Numeric, so "Cue 2" sorts before "Cue 10"; pt-BR, so accented letters sit by their plain ones.
const byName = new Intl.Collator('pt-BR', { numeric: true });

/** The audio files among those given (by extension), sorted by full name; equal names keep their order. */
export function filterAudioFiles<T extends { name: string }>(files?: Iterable<T> | ArrayLike<T> | null): T[] {
  return Array.from(files ?? [])
    .filter((file) => AUDIO_FILE_PATTERN.test(file.name))
    .sort((a, b) => byName.compare(a.name, b.name));
}
