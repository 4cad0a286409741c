// @vitest-environment node
// IndexedDB through fake-indexeddb; a fresh factory per test keeps the databases apart.
import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { TrackIdentity } from '../model/track-identity';
import { BrowserTrackImportService } from './browser-track-import-service';
import { TrackBlobStore } from './track-blob-store';

const bytes = (text: string) => new TextEncoder().encode(text);

describe('TrackBlobStore', () => {
  it('creates its object store on first use and keeps records by key, with the time they were saved', async () => {
    const factory = new IDBFactory();
    const store = new TrackBlobStore(factory);
    expect(await store.getAll()).toEqual([]);

    const before = Date.now();
    await store.put({ key: 'lib_a.wav_4', name: 'a.wav', size: 4, blob: new Blob([bytes('RIFF')]) });
    await store.put({ key: 'lib_b.ogg_4', name: 'b.ogg', size: 4, blob: new Blob([bytes('OggS')]) });
    await store.put({ key: 'lib_a.wav_4', name: 'a.wav', size: 4, blob: new Blob([bytes('WAVE')]) });
    const records = await store.getAll();
    expect(records.map(({ key, name, size }) => ({ key, name, size }))).toEqual([
      { key: 'lib_a.wav_4', name: 'a.wav', size: 4 },
      { key: 'lib_b.ogg_4', name: 'b.ogg', size: 4 },
    ]);
    expect(records[0].savedAt).toBeGreaterThanOrEqual(before);
    expect(await records[0].blob.text()).toBe('WAVE');

    await store.remove('lib_b.ogg_4');
    expect((await store.getAll()).map((record) => record.key)).toEqual(['lib_a.wav_4']);
    await store.clear();
    expect(await store.getAll()).toEqual([]);

    const db = await new Promise<IDBDatabase>((resolve) => {
      const request = factory.open('orvaneDesk');
      request.onsuccess = () => resolve(request.result);
    });
    expect([db.version, db.objectStoreNames.contains('tracks'), db.transaction('tracks').objectStore('tracks').keyPath]).toEqual([1, true, 'key']);
    db.close();
  });

  it('passes IndexedDB errors on, and persist then fails before it answers', async () => {
    const factory = new IDBFactory();
    // A newer database of the same name cannot be opened at version 1.
    await new Promise<void>((resolve) => {
      const request = factory.open('orvaneDesk', 2);
      request.onsuccess = () => {
        request.result.close();
        resolve();
      };
    });
    const store = new TrackBlobStore(factory);
    await expect(store.getAll()).rejects.toMatchObject({ name: 'VersionError' });
    const service = new BrowserTrackImportService(store, new TrackIdentity());
    await expect(service.persist(new File([bytes('RIFF')], 'a.wav'))).rejects.toMatchObject({ name: 'VersionError' });
  });
});

describe('BrowserTrackImportService', () => {
  it('stores each file, answers like the direct service, and gives the files back after a reload', async () => {
    const factory = new IDBFactory();
    const service = new BrowserTrackImportService(new TrackBlobStore(factory), new TrackIdentity());
    const file = new File([new Uint8Array(1000)], 'Aplausos.mp3', { type: 'audio/mpeg' });
    expect(await service.persist(file)).toEqual({ key: 'lib_Aplausos.mp3_1000', name: 'Aplausos', size: 1000, blob: file });
    await service.persist(new File([bytes('RIFF')], 'Chuva.WAV'));

    const reloaded = new BrowserTrackImportService(new TrackBlobStore(factory), new TrackIdentity());
    const tracks = await reloaded.loadPersisted();
    expect(tracks.map(({ key, name, size }) => ({ key, name, size }))).toEqual([
      { key: 'lib_Aplausos.mp3_1000', name: 'Aplausos', size: 1000 },
      { key: 'lib_Chuva.WAV_4', name: 'Chuva', size: 4 },
    ]);
    // The library reads the full name from the file, whatever the store hands back.
    expect(tracks.map((track) => [track.blob.name, track.blob.size])).toEqual([
      ['Aplausos.mp3', 1000],
      ['Chuva.WAV', 4],
    ]);

    await reloaded.clearAll();
    expect(await service.loadPersisted()).toEqual([]);
  });
});
