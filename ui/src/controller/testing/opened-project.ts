import { audioFile } from './audio-file';
import type { ControllerRig } from './controller-rig';
import { settle } from './settle';

/** A saved project at `path` with one track in the cache, opened. */
export async function openedProject(rig: ControllerRig, path = '/shows/hamlet.ovp', name = 'Hamlet') {
  await rig.savedProject(path, { name, tracks: [{ file: audioFile('Bell.wav') }] });
  await rig.app.openFilePath(path);
  await settle();
  rig.desktop.writes.length = 0;
}
