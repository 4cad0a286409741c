import { describe, expect, it } from 'vitest';
import { TrackIdentity } from '../model/track-identity';
import { DirectTrackImportService } from './direct-track-import-service';

describe('DirectTrackImportService', () => {
  it('answers the key, the name without extension, the size and the file itself, and keeps nothing', async () => {
    const service = new DirectTrackImportService(new TrackIdentity());
    const file = new File([new Uint8Array(1000)], 'Aplausos.mp3');
    expect(await service.persist(file)).toEqual({ key: 'lib_Aplausos.mp3_1000', name: 'Aplausos', size: 1000, blob: file });
    expect((await service.persist(file)).blob).toBe(file);
    await service.clearAll();
    expect(await service.loadPersisted()).toEqual([]);
  });

  it('filters like the shared rule', () => {
    const service = new DirectTrackImportService(new TrackIdentity());
    const list = [new File([], 'b 10.wav'), new File([], 'x.txt'), new File([], 'b 9.wav')];
    expect(service.filterAudioFiles(list).map((file) => file.name)).toEqual(['b 9.wav', 'b 10.wav']);
  });
});
