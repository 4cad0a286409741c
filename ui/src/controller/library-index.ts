/**
 * Where each key sits in the library, so that finding a cue's track is not a walk through
 * every item (through the screens' observable proxies, a show of hundreds of tracks made
 * each lookup cost a millisecond). A lookup checks what it finds against the list itself,
 * and the index is rebuilt whenever the list was replaced, grew or shrank behind its back.
 */
export class LibraryIndex<T extends { key: string }> {
  #positions = new Map<string, number>();
  #list: readonly T[] | null = null;
  #length = 0;

  find(list: readonly T[], key: string): T | undefined {
    if (!this.#current(list)) this.#rebuild(list);
    const hit = this.#at(list, key);
    if (hit !== undefined || !this.#positions.has(key)) return hit;
    // The entry moved within a list of the same length.
    this.#rebuild(list);
    return this.#at(list, key);
  }

  /** The item with `key` was just appended to `list`. */
  appended(list: readonly T[], key: string): void {
    if (this.#list !== list || this.#length !== list.length - 1) return;
    this.#positions.set(key, list.length - 1);
    this.#length = list.length;
  }

  #current(list: readonly T[]): boolean {
    return this.#list === list && this.#length === list.length;
  }

  #at(list: readonly T[], key: string): T | undefined {
    const position = this.#positions.get(key);
    if (position === undefined) return undefined;
    const item = list[position];
    return item?.key === key ? item : undefined;
  }

  #rebuild(list: readonly T[]): void {
    this.#positions = new Map();
    // The first of a key wins, as a walk from the front would find it.
    list.forEach((item, position) => {
      if (!this.#positions.has(item.key)) this.#positions.set(item.key, position);
    });
    this.#list = list;
    this.#length = list.length;
  }
}
