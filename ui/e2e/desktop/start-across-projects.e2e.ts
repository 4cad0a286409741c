import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';
import { PulseServer, soundingSpan } from '../helpers/pulse';
import { $, click, controls, createProject, importAudio, menuEntry, pageUp, waitForState } from './screens';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
// Long enough that its decode lasts a while after the show opens.
const LONG_MINUTES = 8;

/** Clicks the start screen's entry of the project named `name`. */
async function openRecent(session: DesktopSession, name: string): Promise<void> {
  await menuEntry(session, 0);
  await session.waitFor(controls.startScreen);
  await session.waitFor(`[...document.querySelectorAll('.recent-project-item')].some((b) => b.textContent.includes(${JSON.stringify(name)}))`);
  await session.execute(
    `[...document.querySelectorAll('.recent-project-item')].find((b) => b.textContent.includes(arguments[0])).click()`,
    name,
  );
}

// A cue keyed while its track still decodes belongs to its show: once another show is
// opened, it is never heard, however late the old decode would have ended.
describe('a start waiting for its audio in the real program', () => {
  let home: TestHome;
  let pulse: PulseServer;
  let session: DesktopSession;
  let long: string;

  beforeAll(async () => {
    home = makeTestHome();
    home.env.GSETTINGS_BACKEND = 'memory';
    pulse = await PulseServer.start(home);
    long = join(home.root, 'Longo.flac');
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', long, 'synth', String(LONG_MINUTES * 60), 'sine', '660', 'vol', '0.5']);
    session = await DesktopSession.start(home);
    await pageUp(session);
  });
  afterAll(async () => {
    await session?.quit();
    pulse?.stop();
    home?.remove();
  });

  it('is dropped when another project is opened from the recent list: nothing of it is heard', async () => {
    const longShow = join(home.root, 'Longo.ovp');
    await createProject(session, home, 'Longo', longShow);
    await session.waitFor(controls.workScreen);
    for (let i = 0; i < 200 && !existsSync(longShow); i++) await sleep(50);
    const importedAt = Date.now();
    await importAudio(session, [long]);
    await waitForState(session, (s) => s.library.length === 1 && s.library[0].status === 'ready', 60_000);
    const decodeMs = Date.now() - importedAt;
    await click(session, controls.addCue(0));
    await waitForState(session, (s) => s.cues.length === 1 && s.saveState === 'saved');

    await menuEntry(session, 0);
    await createProject(session, home, 'Outro', join(home.root, 'Outro.ovp'));
    await waitForState(session, (s) => s.projectName === 'Outro' && s.saveState === 'saved');

    await openRecent(session, 'Longo');
    const opened = await waitForState(session, (s) => s.projectName === 'Longo' && s.cues.length === 1);
    const recording = pulse.record();
    await recording.started;
    await click(session, controls.cueName(0));
    const keyed = await waitForState(session, (s) => s.cues[0]?.current === true);
    const stillDecoding = keyed.library[0]?.status === 'decoding';
    await openRecent(session, 'Outro');
    await waitForState(session, (s) => s.projectName === 'Outro');
    // Past the moment the old decode would have ended, with room to spare.
    await sleep(decodeMs + 3000);
    const samples = await recording.stop();

    const heard = soundingSpan(samples);
    console.log(
      `a ${LONG_MINUTES}-minute track decoded in ${decodeMs} ms; keyed while ${opened.library[0]?.status}/${keyed.library[0]?.status}; ` +
        `heard ${heard.heard.toFixed(3)} s after the switch`,
    );
    expect(stillDecoding).toBe(true);
    expect(heard.heard).toBe(0);
    expect(await session.execute<boolean>(`return !!${$('.cue-item')}`)).toBe(false);
  }, 150_000);
});
