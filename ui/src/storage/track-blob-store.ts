import type { StoredTrack } from './stored-track';

const DATABASE = 'orvaneDesk';
const VERSION = 1;
const TRACKS = 'tracks';

/**
 * Imported audio kept in IndexedDB for the development browser kind. Each operation
 * opens the database anew and closes it when done; IndexedDB errors are passed on.
 */
export class TrackBlobStore {
  constructor(private readonly factory?: IDBFactory) {}

  async put(track: Omit<StoredTrack, 'savedAt'>): Promise<void> {
    const { key, name, size, blob } = track;
    await this.transaction('readwrite', (store) => store.put({ key, name, size, blob, savedAt: Date.now() }));
  }

  async getAll(): Promise<StoredTrack[]> {
    return ((await this.transaction('readonly', (store) => store.getAll())) as StoredTrack[] | undefined) ?? [];
  }

  async remove(key: string): Promise<void> {
    await this.transaction('readwrite', (store) => store.delete(key));
  }

  async clear(): Promise<void> {
    await this.transaction('readwrite', (store) => store.clear());
  }

  private open(): Promise<IDBDatabase> {
    return new Promise((resolve, reject) => {
      const request = (this.factory ?? indexedDB).open(DATABASE, VERSION);
      request.onupgradeneeded = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains(TRACKS)) db.createObjectStore(TRACKS, { keyPath: 'key' });
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }

  /** Settles when the transaction completes (not when its request does), with the request's result. */
  private async transaction(mode: IDBTransactionMode, run: (store: IDBObjectStore) => IDBRequest): Promise<unknown> {
    const db = await this.open();
    try {
      return await new Promise((resolve, reject) => {
        const tx = db.transaction(TRACKS, mode);
        const request = run(tx.objectStore(TRACKS));
        tx.oncomplete = () => resolve(request.result);
        tx.onerror = () => reject(tx.error ?? request.error);
        tx.onabort = () => reject(tx.error ?? new DOMException('Transaction aborted', 'AbortError'));
      });
    } finally {
      db.close();
    }
  }
}
