import { afterEach, describe, expect, it } from 'vitest';
import { setLocale } from './locale-store.svelte';
import { translate } from './translate';

afterEach(() => {
  setLocale('pt-BR');
  localStorage.clear();
});

describe('looking up a text', () => {
  it('takes the current language\'s text', () => {
    setLocale('en');
    expect(translate('modal.cancel')).toBe('Cancel');
    setLocale('pt-BR');
    expect(translate('modal.cancel')).toBe('Cancelar');
  });

  it.each(['no.such.key', 'errors.zip.somethingNew', 'constructor', '__proto__', 'toString', ''])(
    'shows the key itself when neither table has %j',
    (key) => {
      setLocale('en');
      expect(translate(key)).toBe(key);
      expect(translate(key, { name: 'x' })).toBe(key);
    },
  );
});

describe('filling placeholders', () => {
  it('puts numbers in their shortest decimal form', () => {
    setLocale('en');
    expect(translate('progress.importing', { done: 3, total: 12 })).toBe('Importing audio… 3/12');
    expect(translate('progress.importing', { done: 0, total: 2.5 })).toBe('Importing audio… 0/2.5');
    expect(translate('progress.importing', { done: -1, total: 1.0 })).toBe('Importing audio… -1/1');
  });

  it('leaves the text unchanged, braces and all, without params', () => {
    expect(translate('header.savedAtTitle')).toBe('Salvo automaticamente às {time}');
    expect(translate('header.savedAtTitle', {})).toBe('Salvo automaticamente às {time}');
  });

  it('leaves a placeholder without a param as written and ignores params without a placeholder', () => {
    setLocale('en');
    expect(translate('progress.opening', { done: 1, unused: 'x' })).toBe('Opening project… 1/{total}');
  });

  it('replaces every occurrence of a placeholder', () => {
    // No table text repeats a placeholder, so a key that falls through to itself shows it.
    expect(translate('{x} e {x}', { x: 'a' })).toBe('a e a');
  });

  it('fills a placeholder carried in by an earlier param with a later one', () => {
    setLocale('en');
    const names = translate('modal.missingTracksMore', { shown: 'A, B', count: 2 });
    expect(names).toBe('A, B and 2 more');
    expect(translate('modal.missingTracksWarning', { names: '{shown}', shown: 'Tema.mp3' }))
      .toContain('audio for: Tema.mp3.');
    // But not one carried in by a later param into an earlier one's place.
    expect(translate('tour.progress', { total: '{current}', current: 1 })).toBe('1 of 1');
    expect(translate('tour.progress', { current: '{total}', total: 9 })).toBe('9 of 9');
    expect(translate('tour.progress', { total: 3, current: '{total}' })).toBe('{total} of 3');
  });

  it('writes the texts as they are, with no escaping', () => {
    setLocale('en');
    expect(translate('timeline.removeConfirm', { name: '<b>$&</b>' })).toBe('Remove the cue "<b>$&</b>"? This cannot be undone.');
  });
});
