import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';
import { PulseServer, RATE, soundingBlocks, soundingSpan } from '../helpers/pulse';
import { click, controls, createProject, importAudio, pageUp, waitForState } from './screens';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// What the engine plays really leaves the program: a cue is recorded back from the
// monitor of the null sink that the program's web view plays into.
describe('sound out of the real program', () => {
  let home: TestHome;
  let pulse: PulseServer;
  let session: DesktopSession;
  let tone: string;

  beforeAll(async () => {
    home = makeTestHome();
    home.env.GSETTINGS_BACKEND = 'memory';
    pulse = await PulseServer.start(home);
    tone = join(home.root, 'Tom.wav');
    // 2 s of 440 Hz at half of full scale: an RMS level of about −9 dBFS.
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', tone, 'synth', '2', 'sine', '440', 'vol', '0.5']);
    session = await DesktopSession.start(home);
    await pageUp(session);
  });
  afterAll(async () => {
    await session?.quit();
    pulse?.stop();
    home?.remove();
  });

  it('plays a cue for its length at about its own level', async () => {
    await createProject(session, home, 'Som', join(home.root, 'Som.ovp'));
    await session.waitFor(controls.workScreen);
    for (let i = 0; i < 200 && !existsSync(join(home.root, 'Som.ovp')); i++) await sleep(50);
    await importAudio(session, [tone]);
    await waitForState(session, (s) => s.library.length === 1 && s.library[0].status === 'ready');
    await click(session, controls.addCue(0));
    await waitForState(session, (s) => s.cues.length === 1);

    // A busy machine's underruns can cost any sound of the web view its first tenths: a cue
    // heard short is played once more, and the second must be whole.
    let heard = { seconds: 0, rmsDb: -Infinity };
    for (let attempt = 1; attempt <= 2; attempt++) {
      const recording = pulse.record();
      await recording.started;
      await sleep(200);
      const clickedAt = Date.now();
      await click(session, controls.cueName(0));
      await session.waitFor(`document.querySelector('.cue-item.playing')`);
      // Fired in the first seconds of a run, the cue may start a moment after the click, when
      // the web view can sound a new audio context whole; it has ended once its row says so.
      await session.waitFor(`!document.querySelector('.cue-item.playing')`);
      await sleep(500);
      const stoppedAt = Date.now();
      const samples = await recording.stop();
      const blocks = soundingBlocks(samples);
      const onsetMs = blocks.length ? Math.round(recording.startedAt() + blocks[0] * 1000 - clickedAt) : null;
      heard = soundingSpan(samples);
      console.log(
        `attempt ${attempt}: recorded ${(samples.length / RATE).toFixed(3)} s of ${((stoppedAt - recording.startedAt()) / 1000).toFixed(3)} s, ` +
          `sounding ${heard.seconds.toFixed(3)} s from ${onsetMs} ms after the click at ${heard.rmsDb.toFixed(1)} dBFS`,
      );
      if (heard.seconds > 1.9) break;
    }
    const { seconds, rmsDb } = heard;
    expect(seconds).toBeGreaterThan(1.9);
    expect(seconds).toBeLessThan(2.1);
    // The master chain's auto-leveller and compressor may move it a little, not more.
    expect(rmsDb).toBeGreaterThan(-12);
    expect(rmsDb).toBeLessThan(-6);
  });
});
