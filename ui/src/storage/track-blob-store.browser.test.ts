import { afterEach, describe, expect, it } from 'vitest';
import { TrackIdentity } from '../model/track-identity';
import { BrowserTrackImportService } from './browser-track-import-service';
import { TrackBlobStore } from './track-blob-store';

afterEach(
  () =>
    new Promise<void>((resolve) => {
      const request = indexedDB.deleteDatabase('orvaneDesk');
      request.onsuccess = request.onerror = () => resolve();
    }),
);

describe('BrowserTrackImportService over IndexedDB in Chromium', () => {
  it('keeps imported files across a new service, as files with their names and types', async () => {
    const service = new BrowserTrackImportService(new TrackBlobStore(), new TrackIdentity());
    const audio = new Uint8Array(4096).map((_, i) => i & 0xff);
    await service.persist(new File([audio], 'Cue 1.wav', { type: 'audio/wav' }));
    await service.persist(new File([new Uint8Array(3)], 'Tema.MP3', { type: 'audio/mpeg' }));

    const tracks = await new BrowserTrackImportService(new TrackBlobStore(), new TrackIdentity()).loadPersisted();
    expect(tracks.map(({ key, name, size }) => [key, name, size])).toEqual([
      ['lib_Cue 1.wav_4096', 'Cue 1', 4096],
      ['lib_Tema.MP3_3', 'Tema', 3],
    ]);
    expect(tracks[0].blob).toBeInstanceOf(File);
    expect([tracks[0].blob.name, tracks[0].blob.type]).toEqual(['Cue 1.wav', 'audio/wav']);
    expect(new Uint8Array(await tracks[0].blob.arrayBuffer())).toEqual(audio);

    await service.clearAll();
    expect(await service.loadPersisted()).toEqual([]);
  });

  it('passes on the error of a database it cannot open', async () => {
    await new Promise<void>((resolve) => {
      const request = indexedDB.open('orvaneDesk', 5);
      request.onsuccess = () => {
        request.result.close();
        resolve();
      };
    });
    await expect(new TrackBlobStore().put({ key: 'k', name: 'a.wav', size: 0, blob: new Blob() })).rejects.toMatchObject({ name: 'VersionError' });
  });
});
