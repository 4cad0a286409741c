const COMBINING_MARKS = /[\u0300-\u036f]/g;

/** The library's filter: accents and letter case ignored, the query's characters in order. */
export class LibrarySearch {
  normalize(text: string): string {
    return String(text ?? '').normalize('NFD').replace(COMBINING_MARKS, '').toLowerCase();
  }

  /** "abt" finds "Abertura": the characters need not stand together, only in order. */
  matches(query: string, text: string): boolean {
    const wanted = this.normalize(String(query ?? '').trim());
    if (wanted.length === 0) return true;
    const haystack = this.normalize(text);
    let from = 0;
    for (let i = 0; i < wanted.length; i++) {
      const hit = haystack.indexOf(wanted[i], from);
      if (hit < 0) return false;
      from = hit + 1;
    }
    return true;
  }
}
