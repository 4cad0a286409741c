import { describe, expect, it } from 'vitest';
import { LibrarySearch } from './library-search';

const search = new LibrarySearch();

describe('the library search', () => {
  it.each([
    ['an empty query matches anything', '', 'Abertura', true],
    ['a query of blanks matches anything', '   ', '', true],
    ['letters in order, apart', 'abt', 'Abertura', true],
    ['the same letters out of order', 'tba', 'Abertura', false],
    ['letter case is ignored both ways', 'ABER', 'abertura', true],
    ['a query without accents finds accented names', 'cancao', 'Canção do Mar', true],
    ['an accented query finds plain names', 'canção', 'Cancao do Mar', true],
    ['accents and case at once', 'ÉPICO', 'epico final', true],
    ['blanks around the query are ignored', '  mar  ', 'Canção do Mar', true],
    ['a blank inside the query is a character', 'do m', 'Canção do Mar', true],
    ['a blank inside the query must be found', 'a b', 'ab', false],
    ['a letter used once cannot match twice', 'aa', 'Tema', false],
    ['a repeated letter matches two occurrences', 'aa', 'Abertura', true],
    ['a longer query than the name', 'abertura final', 'Abertura', false],
  ])('%s', (_, query, name, expected) => {
    expect(search.matches(query, name)).toBe(expected);
  });

  it('normalises by decomposing, dropping the marks and lower-casing', () => {
    expect(search.normalize('Ação Ü Ñ')).toBe('acao u n');
    // Composed and decomposed spellings compare alike.
    expect(search.normalize('e\u0301')).toBe(search.normalize('\u00e9'));
  });
});
