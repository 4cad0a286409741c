import type { RuntimeKind } from '../../model/runtime-kind';
import { audioFile, makeAppRig } from '../../controller/testing/app-rig';

export interface ShowRigOptions {
  /** Track names; each becomes one decoded track and one cue, in this order. */
  tracks?: readonly string[];
  /** Seconds of each track; the recording engine decodes 1000 bytes as one second. */
  seconds?: number;
  kind?: RuntimeKind;
  /** Tracks in the library without a cue. */
  cues?: boolean;
}

/** A controller over the recording engine with a decoded library and a cue per track. */
export async function showRig({ tracks = ['Alpha', 'Bravo', 'Charlie'], seconds = 10, kind = 'desktop', cues = true }: ShowRigOptions = {}) {
  const rig = makeAppRig({ kind });
  for (const name of tracks) {
    rig.app._registerLibraryItem(await rig.app.trackImportService.persist(audioFile(`${name}.wav`, seconds * 1000)));
  }
  await Promise.allSettled(rig.app.library.map((item) => item.decodePromise));
  if (cues) for (const item of rig.app.library) rig.app.addToTimeline(item);
  rig.engine.calls.length = 0;
  return rig;
}

export type ShowRig = Awaited<ReturnType<typeof showRig>>;
