import { describe, expect, it } from 'vitest';
import { LibraryIndex } from './library-index';

const item = (key: string, tag = key) => ({ key, tag });

describe('the library index', () => {
  it('finds what a walk from the front would find, however the list changed', () => {
    const index = new LibraryIndex<ReturnType<typeof item>>();
    let list = [item('a'), item('b'), item('a', 'second a')];
    expect(index.find(list, 'a')?.tag).toBe('a');
    expect(index.find(list, 'z')).toBeUndefined();

    list.push(item('c'));
    index.appended(list, 'c');
    expect(index.find(list, 'c')?.tag).toBe('c');
    // Appended without a word: the length tells.
    list.push(item('d'));
    expect(index.find(list, 'd')?.tag).toBe('d');

    list.splice(0, 1);
    expect(index.find(list, 'b')?.tag).toBe('b');
    expect(index.find(list, 'a')?.tag).toBe('second a');

    // Moved within a list of the same length.
    [list[0], list[3]] = [list[3], list[0]];
    expect(index.find(list, 'b')?.tag).toBe('b');
    expect(list.indexOf(index.find(list, 'b')!)).toBe(3);

    list = [item('e')];
    expect(index.find(list, 'b')).toBeUndefined();
    expect(index.find(list, 'e')?.tag).toBe('e');
  });

  it('ignores a note of an append to another list', () => {
    const index = new LibraryIndex<ReturnType<typeof item>>();
    const list = [item('a')];
    expect(index.find(list, 'a')).toBeDefined();
    const other = [item('x'), item('y')];
    index.appended(other, 'y');
    expect(index.find(list, 'y')).toBeUndefined();
    expect(index.find(other, 'y')?.tag).toBe('y');
  });
});
