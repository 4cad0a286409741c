/** The end of a decode whose library was replaced before it was done: nothing to report. */
export class LibraryReplacedError extends Error {
  constructor() {
    super('A biblioteca foi substituída antes do fim da decodificação');
    this.name = 'LibraryReplacedError';
  }
}
