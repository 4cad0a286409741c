import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { constants, deflateRawSync } from 'node:zlib';
import { deflatedEntryArchive, overlappingArchive, zeroBombStream } from '../../src/storage/testing/archive-bombs';
import { DesktopSession, launch, makeTestHome, waitForExit, type TestHome } from '../helpers/desktop';
import { click, controls, createProject, pageUp, waitForState } from './screens';

// Project files that claim far more than they hold, opened by the real program: each is
// refused as damaged with the open failure's alert, and the program goes on working.
describe('archive bombs opened by the real program', () => {
  let home: TestHome;
  let session: DesktopSession;
  let overlapping: string;
  let inflating: string;

  beforeAll(async () => {
    home = makeTestHome();
    const shows = join(home.root, 'Shows');
    mkdirSync(shows);
    overlapping = join(shows, 'Sobreposto.ovp');
    writeFileSync(overlapping, overlappingArchive());
    inflating = join(shows, 'Inflado.ovp');
    const stream = zeroBombStream(400, (zeros) => new Uint8Array(deflateRawSync(zeros, { finishFlush: constants.Z_SYNC_FLUSH })));
    writeFileSync(inflating, deflatedEntryArchive('project.json', stream, 1024));
    session = await DesktopSession.start(home, [overlapping]);
    await pageUp(session);
  });
  afterAll(async () => {
    await session?.quit();
    home?.remove();
  });

  it('refuses both, from the command line and from a later launch, and still makes a project', async () => {
    const first = await waitForState(session, (state) => state.modal !== null);
    expect(first.modal).toMatch(/zip\.corrupted/);
    await click(session, controls.modalConfirm);

    const later = launch(home, [inflating]);
    expect(await waitForExit(later)).toEqual({ code: 0, signal: null });
    const second = await waitForState(session, (state) => state.modal !== null);
    expect(second.modal).toMatch(/zip\.corrupted/);
    await click(session, controls.modalConfirm);

    await createProject(session, home, 'Depois das bombas', join(home.root, 'Shows', 'Depois.ovp'));
    await session.waitFor(controls.workScreen);
    const after = await waitForState(session, (state) => state.projectName === 'Depois das bombas');
    expect(after.modal).toBeNull();
  });
});
