import type { RuntimeKind } from '../../model/runtime-kind';
import { audioFile } from './audio-file';
import { makeRig } from './controller-rig';

export interface ShowRigOptions {
  /** Track names; each becomes one decoded track and one cue, in this order. */
  tracks?: readonly string[];
  /** Seconds of each track; the recording engine decodes 1000 bytes as one second. */
  seconds?: number;
  /** The capabilities and demo flag of this kind; a desktop store only on the desktop. */
  kind?: RuntimeKind;
  /** False: tracks in the library without a cue. */
  cues?: boolean;
  /** Give the controller recording engines to rehearse the GO on. */
  rehearsal?: boolean;
}

/**
 * The controller rig with a decoded library and a cue per track, the engine's record
 * emptied. It runs in happy-dom and in a real browser.
 */
export async function showRig({
  tracks = ['Alpha', 'Bravo', 'Charlie'],
  seconds = 10,
  kind = 'dev-browser',
  cues = true,
  rehearsal = false,
}: ShowRigOptions = {}) {
  const rig = makeRig({ kind, rehearsal });
  const { app, engine } = rig;
  for (const name of tracks) app._pipeline.register(await app.trackImportService.persist(audioFile(`${name}.wav`, seconds * 1000)));
  await Promise.allSettled(app.library.map((item) => item.decodePromise));
  if (cues) for (const item of app.library) app.addToTimeline(item);
  engine.calls.length = 0;
  return rig;
}
