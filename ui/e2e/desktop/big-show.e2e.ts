import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';
import { writeProject } from '../helpers/program-files';
import { KEY, controls, pageUp, pressKey } from './screens';

const CUES = 300;
const everyLength = `[...document.querySelectorAll('.library-item .lib-dur')].every((d) => /^\\d+:\\d\\d$/.test(d.textContent))`;
const NAMES = Array.from({ length: CUES }, (_, i) => `Deixa ${String(i + 1).padStart(3, '0')}`);

// A show of hundreds of cues opened from the start screen, in the real web view: every row and
// track in the show's order, and its keys answered while the tracks still decode.
describe('a show of hundreds of cues in the real program', () => {
  let home: TestHome;
  let session: DesktopSession;

  beforeAll(async () => {
    home = makeTestHome();
    const audio = join(home.root, 'audio');
    mkdirSync(audio);
    const tone = join(audio, 'tone.wav');
    execFileSync('sox', ['-n', '-r', '22050', '-c', '1', '-b', '16', tone, 'synth', '0.4', 'sine', '440', 'vol', '0.5']);
    for (const name of NAMES) copyFileSync(tone, join(audio, `${name}.wav`));
    const path = writeProject(home, 'Trezentas', NAMES.map((name) => ({ file: join(audio, `${name}.wav`), loop: false })));
    session = await DesktopSession.start(home);
    await pageUp(session);
    // An operator who has seen the tour: it would hold the keys.
    await session.execute(`localStorage.setItem('ov_tour_seen_v1', 'done')`);
    await session.quit();
    writeFileSync(join(home.dataDir, 'recent-projects.json'), JSON.stringify([{ path, name: 'Trezentas', color: '#e8593a', lastOpenedAt: '2026-12-14T20:30:00.000Z' }]));
    session = await DesktopSession.start(home);
    await session.waitFor(controls.startScreen);
  });
  afterAll(async () => {
    await session?.quit();
    home?.remove();
  });

  it('shows every row and track in order, plays cue 1 on Space, and gives every track its length', async () => {
    await session.execute(`document.querySelector('.recent-project-item').click()`);
    await session.waitFor(`document.querySelectorAll('.cue-item').length === ${CUES}`, 30_000);
    await pressKey(session, KEY.space);
    await session.waitFor(`document.querySelector('.cue-item.current.playing')`, 10_000);
    const shown = await session.execute<{ rows: string[]; items: string[]; current: string }>(`return {
      rows: [...document.querySelectorAll('.cue-item .cue-name')].map((name) => name.textContent),
      items: [...document.querySelectorAll('.library-item .lib-name')].map((name) => name.textContent),
      current: document.querySelector('.cue-item.current .cue-name').textContent,
    }`);
    expect(shown.rows).toEqual(NAMES.map((name) => `${name}.wav`));
    expect(shown.items).toEqual(NAMES);
    expect(shown.current).toBe(`${NAMES[0]}.wav`);
    await session.waitFor(everyLength, 60_000);
  });

  it('draws the trim sliders of the rows near the screen, and of the others once they are scrolled to', async () => {
    const slider = (index: number) => `document.querySelectorAll('.cue-item')[${index}].querySelector('.trim-slider canvas')`;
    // Every track decoded, the last row's included: still no slider far off screen.
    await session.waitFor(everyLength, 60_000);
    await session.waitFor(slider(0));
    expect(await session.execute(`return !!${slider(CUES - 1)}`)).toBe(false);
    await session.execute(`document.querySelectorAll('.cue-item')[${CUES - 1}].scrollIntoView({ block: 'center' })`);
    await session.waitFor(slider(CUES - 1));
  });
});
