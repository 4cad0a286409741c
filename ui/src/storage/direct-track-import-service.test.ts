import { describe, expect, it, vi } from 'vitest';
import { TrackIdentity } from '../model/track-identity';
import { DirectTrackImportService } from './direct-track-import-service';
import { DeferredFile, fileOf } from './file-bytes';

describe('DirectTrackImportService', () => {
  it('answers the key, the name without extension, the size and the file itself, and keeps nothing', async () => {
    const service = new DirectTrackImportService(new TrackIdentity());
    const file = new File([new Uint8Array(1000)], 'Aplausos.mp3');
    expect(await service.persist(file)).toEqual({ key: 'lib_Aplausos.mp3_1000', name: 'Aplausos', size: 1000, blob: file });
    expect((await service.persist(file)).blob).toBe(file);
    await service.clearAll();
    expect(await service.loadPersisted()).toEqual([]);
  });

  it("keeps a project's track as its bytes, and makes its file object only when one is asked for", async () => {
    const service = new DirectTrackImportService(new TrackIdentity());
    const deferred = new DeferredFile(new TextEncoder().encode('RIFFchuva'), 'Chuva.wav', 'audio/wav');
    const made = vi.spyOn(deferred, 'file');
    const track = await service.persist(deferred);
    expect([track.key, track.name, track.size, track.blob.name]).toEqual(['lib_Chuva.wav_9', 'Chuva', 9, 'Chuva.wav']);
    // The decode and the export read the bytes, each its own copy.
    const copies = [await track.blob.arrayBuffer(), await track.blob.arrayBuffer()];
    expect(copies.map((bytes) => new TextDecoder().decode(bytes))).toEqual(['RIFFchuva', 'RIFFchuva']);
    expect(copies[0]).not.toBe(copies[1]);
    expect(made).not.toHaveBeenCalled();

    const file = fileOf(track.blob);
    expect(file).toBeInstanceOf(File);
    expect([file.name, file.type, file.size]).toEqual(['Chuva.wav', 'audio/wav', 9]);
    expect(fileOf(track.blob)).toBe(file);
    expect(new TextDecoder().decode(await track.blob.arrayBuffer())).toBe('RIFFchuva');
    expect(new TextDecoder().decode(await file.arrayBuffer())).toBe('RIFFchuva');
  });

  it('filters like the shared rule', () => {
    const service = new DirectTrackImportService(new TrackIdentity());
    const list = [new File([], 'b 10.wav'), new File([], 'x.txt'), new File([], 'b 9.wav')];
    expect(service.filterAudioFiles(list).map((file) => file.name)).toEqual(['b 9.wav', 'b 10.wav']);
  });
});
