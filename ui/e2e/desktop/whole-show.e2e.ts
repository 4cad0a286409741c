import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { EN } from '../../src/i18n/en-table';
import { PT_BR } from '../../src/i18n/pt-br-table';
import { DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';
import { PulseServer, RATE, soundingSpan } from '../helpers/pulse';
import { $, KEY, controls, createProject, drag, dragOnScreen, elementOf, importAudio, pageUp, press, pressKey, skipTour, until, waitForState } from './screens';

// A show built, saved, reopened in a new run and played, through the operator's screens only:
// real clicks, drags and keys through WebDriver, real audio files, sound recorded at a null sink.

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Three tones told apart by pitch and length; the library lists them by name. */
const TRACKS = [
  { file: 'Chuva.wav', name: 'Chuva', hz: 440, seconds: 2 },
  { file: 'Sino.wav', name: 'Sino', hz: 880, seconds: 3 },
  { file: 'Vento.wav', name: 'Vento', hz: 220, seconds: 4 },
];

const row = (index: number) => `document.querySelectorAll('.cue-item')[${index}]`;
const inRow = (index: number, selector: string) => `${row(index)}?.querySelector(${JSON.stringify(selector)})`;

/** The pitch of the loudest stretch of a recording, from its zero crossings. */
function pitchOf(samples: Float32Array): number {
  let peak = 0;
  for (const s of samples) peak = Math.max(peak, Math.abs(s));
  const loud = samples.filter((s, i) => i > 0 && Math.abs(s) > peak * 0.02);
  let crossings = 0;
  for (let i = 1; i < loud.length; i++) if (loud[i - 1] < 0 !== loud[i] < 0) crossings++;
  return crossings / 2 / (loud.length / RATE);
}

interface RowView {
  name: string;
  start: string;
  end: string;
  loop: boolean;
  tag: string | null;
  note: boolean;
  effects: boolean;
  state: string[];
}

function rows(session: DesktopSession): Promise<RowView[]> {
  return session.execute<RowView[]>(`
    return [...document.querySelectorAll('.cue-item')].map((li) => ({
      name: li.querySelector('.cue-name').textContent,
      start: li.querySelector('.start-in').value,
      end: li.querySelector('.end-in').value,
      loop: li.querySelector('.loop-chk input').checked,
      tag: li.classList.contains('cue-tagged') ? li.style.getPropertyValue('--cue-tag') : null,
      note: li.querySelectorAll('.cue-icon-btn')[0].classList.contains('cue-icon-btn-active'),
      effects: li.querySelectorAll('.cue-icon-btn')[1].classList.contains('cue-icon-btn-active'),
      state: ['current', 'playing', 'paused'].filter((c) => li.classList.contains(c)),
    }));`);
}

interface StatusView {
  name: string;
  next: string;
  clock: string;
  button: string;
}

function status(session: DesktopSession): Promise<StatusView> {
  return session.execute<StatusView>(`
    const bar = document.querySelector('.statusbar');
    return {
      name: bar.querySelector('.status-current .status-name').textContent.trim(),
      next: bar.querySelector('.status-next .status-name').textContent.trim(),
      clock: bar.querySelector('.status-time').textContent.trim(),
      button: bar.querySelector('.space-btn').textContent.trim(),
    };`);
}

/** Lets the guided tour of a first visit come up, then ends it with its Skip button. */
async function endTour(session: DesktopSession): Promise<void> {
  await session.waitFor(controls.tourSkip);
  await press(session, controls.tourSkip);
  await session.waitFor(`!document.querySelector('.tour-card')`);
}

describe('a whole show in the real program', () => {
  let home: TestHome;
  let pulse: PulseServer;
  let session: DesktopSession | null = null;
  let folder: string;
  let ovp: string;
  let texts: Record<string, string>;

  beforeAll(async () => {
    home = makeTestHome();
    pulse = await PulseServer.start(home);
    folder = join(home.root, 'Show');
    mkdirSync(folder);
    for (const track of TRACKS) {
      execFileSync('sox', ['-n', '-r', String(RATE), '-c', '2', '-b', '16', join(folder, track.file), 'synth', String(track.seconds), 'sine', String(track.hz), 'vol', '0.5']);
    }
    // Not audio: the import leaves it out.
    writeFileSync(join(folder, 'cues.txt'), 'Chuva, Sino, Vento');
    ovp = join(home.root, 'Show.ovp');
  });
  afterAll(async () => {
    await session?.quit();
    pulse?.stop();
    home?.remove();
  });

  it('is built through the screens: import, cues, a trim drag, loop, effects, tag, note and a row drag', async () => {
    session = await DesktopSession.start(home);
    const s = session;
    await pageUp(s);
    await createProject(s, home, 'Show', ovp);
    await until(() => existsSync(ovp), Boolean);
    await endTour(s);
    const language = (await s.execute<string>(`return ${$('.space-btn')}.textContent.trim()`)) === EN['status.advance'] ? EN : PT_BR;
    texts = language;

    // Everything in the folder, as the folder pick hands it over.
    await importAudio(s, readdirSync(folder).map((name) => join(folder, name)));
    // Until the import's progress strip has gone, the rows below it stand lower than they will.
    const imported = await waitForState(s, (state) => state.library.length === 3 && state.library.every((item) => item.status === 'ready') && !state.busy);
    expect(imported.library.map((item) => item.name)).toEqual(['Chuva', 'Sino', 'Vento']);
    for (let i = 0; i < 3; i++) await press(s, controls.addCue(i));
    await until(() => rows(s), (list) => list.length === 3);

    // Chuva trimmed to its middle second by dragging both handles over its waveform.
    await s.waitFor(inRow(0, '.trim-track'));
    const track = await s.execute<{ left: number; width: number; y: number }>(
      `const box = ${inRow(0, '.trim-track')}.getBoundingClientRect(); return { left: box.left, width: box.width, y: box.top + box.height / 2 }`,
    );
    await drag(s, inRow(0, '.trim-handle-start'), { x: track.left + track.width * 0.25, y: track.y });
    await drag(s, inRow(0, '.trim-handle-end'), { x: track.left + track.width * 0.75, y: track.y });
    const trimmed = await until(() => rows(s), (list) => list[0].start !== '0.0' && list[0].end !== '2.0');
    expect([trimmed[0].start, trimmed[0].end]).toEqual(['0.5', '1.5']);
    // The handles' presses started nothing.
    expect(trimmed[0].state).toEqual([]);

    await press(s, inRow(1, '.loop-chk input'));

    // Vento: a fade and a reverb from the chips of its effects panel.
    await press(s, `${row(2)}?.querySelectorAll('.cue-icon-btn')[1]`);
    await press(s, `${row(2)}?.querySelectorAll('.fx-chip')[0]`);
    await s.waitFor(`${inRow(2, '.fx-params[data-fx="fade"]')}`);
    await press(s, `${row(2)}?.querySelectorAll('.fx-chip')[1]`);
    await s.waitFor(`${inRow(2, '.fx-params[data-fx="reverb"]')}`);
    // The reverb dragged by its grip above the fade: the sound goes through it first.
    await s.execute(`${inRow(2, '.cue-fx-panel')}.scrollIntoView({ block: 'center', behavior: 'instant' }); return 1`);
    const centreOf = (selector: string) =>
      s.execute<{ x: number; y: number }>(`const box = ${inRow(2, selector)}.getBoundingClientRect(); return { x: box.left + box.width / 2, y: box.top + box.height / 2 }`);
    await dragOnScreen(home, await centreOf('.fx-params[data-fx="reverb"] .fx-grip'), await centreOf('.fx-params[data-fx="fade"]'));
    const blocks = () => s.execute<string[]>(`return [...${row(2)}.querySelectorAll('.fx-params')].map((block) => block.dataset.fx)`);
    expect(await until(blocks, (order) => order[0] === 'reverb')).toEqual(['reverb', 'fade']);
    // The panel closed again, and the list back at its top for the row drag below.
    await press(s, `${row(2)}?.querySelectorAll('.cue-icon-btn')[1]`);
    await s.waitFor(`!${inRow(2, '.cue-fx-panel')}`);
    await s.execute(`${row(0)}.scrollIntoView({ block: 'nearest', behavior: 'instant' }); return 1`);

    // Sino: tagged with the first colour of the pop-up, and a note typed into its strip.
    await press(s, inRow(1, '.cue-tag-btn'));
    await press(s, `document.querySelector('.cue-tag-popover .color-option')`);
    await s.waitFor(`!document.querySelector('.cue-tag-popover')`);
    await press(s, `${row(1)}?.querySelectorAll('.cue-icon-btn')[0]`);
    const note = Object.values(await elementOf(s, inRow(1, '.cue-note-input')))[0];
    await s.command('POST', `/element/${note}/value`, { text: 'Entra com a luz azul' });
    // The note is taken when the field loses the focus.
    await press(s, $('.timeline-header h2'));

    const built = await until(() => rows(s), (list) => list[1].note && list[1].tag !== null && list[2].effects && list[1].loop);
    expect(built.map((cue) => cue.name)).toEqual(['Chuva', 'Sino', 'Vento']);

    // Vento dragged by its handle onto the first row.
    const first = await s.execute<{ x: number; y: number }>(
      `const box = ${row(0)}.getBoundingClientRect(); return { x: box.left + box.width / 2, y: box.top + 4 }`,
    );
    const handle = await s.execute<{ x: number; y: number }>(
      `const box = ${inRow(2, '.cue-handle')}.getBoundingClientRect(); return { x: box.left + box.width / 2, y: box.top + box.height / 2 }`,
    );
    await dragOnScreen(home, handle, first);
    const reordered = await until(() => rows(s), (list) => list[0].name === 'Vento');
    expect(reordered.map((cue) => cue.name)).toEqual(['Vento', 'Chuva', 'Sino']);

    await waitForState(s, (state) => state.saveState === 'saved');
    expect((await rows(s)).every((cue) => cue.state.length === 0)).toBe(true);
  }, 120_000);

  it('opens again in a new run with the order, trims, loop, effects, tag and note it was left with', async () => {
    await session?.quit();
    session = await DesktopSession.start(home);
    const s = session;
    await s.waitFor(`document.querySelector('.recent-project-item')`);
    await press(s, $('.recent-project-item'));
    await waitForState(s, (state) => state.cues.length === 3 && state.library.every((item) => item.status === 'ready'));
    // Seen once, the tour does not come back; ended all the same should it do so.
    await skipTour(s);

    expect(await rows(s)).toEqual([
      { name: 'Vento', start: '0.0', end: '4.0', loop: false, tag: null, note: false, effects: true, state: [] },
      { name: 'Chuva', start: '0.5', end: '1.5', loop: false, tag: null, note: false, effects: false, state: [] },
      { name: 'Sino', start: '0.0', end: '3.0', loop: true, tag: '#4e8fd1', note: true, effects: false, state: [] },
    ]);
    // The trim handles stand where they were dragged.
    await s.waitFor(inRow(1, '.trim-handle-start'));
    const handles = await s.execute<string[]>(`return [...${row(1)}.querySelectorAll('.trim-handle')].map((h) => h.style.left)`);
    expect(handles.map((left) => Math.round(parseFloat(left)))).toEqual([25, 75]);

    await press(s, `${row(0)}?.querySelectorAll('.cue-icon-btn')[1]`);
    await s.waitFor(inRow(0, '.cue-fx-panel'));
    const fx = await s.execute<{ on: string[]; readouts: string[] }>(`
      const panel = ${inRow(0, '.cue-fx-panel')};
      return {
        on: [...panel.querySelectorAll('.fx-chip.on')].map((chip) => chip.textContent.trim()),
        readouts: [...panel.querySelectorAll('.fx-readout')].map((r) => r.textContent.trim()),
      };`);
    expect(fx.on).toEqual([texts['cue.fx.fade'], texts['cue.fx.reverb']]);
    // In the order they were dragged into: the reverb's mix and size, then the fade's in and out.
    expect(fx.readouts).toEqual(['35%', '55%', '1.0 s', '1.0 s']);

    await press(s, `${row(2)}?.querySelectorAll('.cue-icon-btn')[0]`);
    await s.waitFor(inRow(2, '.cue-note-input'));
    expect(await s.execute(`return ${inRow(2, '.cue-note-input')}.value`)).toBe('Entra com a luz azul');
    // Nothing was played by looking.
    expect((await rows(s)).every((cue) => cue.state.length === 0)).toBe(true);
  });

  it('runs from the keyboard with the status bar following, and the cue keyed is heard', async () => {
    const s = session!;
    // These keys come within the run's first second or so: the first sounds of a new audio
    // context, which the web view holds back and then drops unless the program waits for it.
    // Away from the note field, where letters and digits would be typed.
    await press(s, $('.timeline-header h2'));
    const now = async (key: string, modifiers: string[], expected: Partial<StatusView>, rowState: [number, string]) => {
      await pressKey(s, key, modifiers);
      await until(
        async () => ({ status: await status(s), rows: await rows(s) }),
        (view) =>
          Object.entries(expected).every(([field, value]) => view.status[field as keyof StatusView] === value) &&
          view.rows[rowState[0]].state.includes(rowState[1]),
      );
    };
    const advance = texts['status.advance'];

    await now(KEY.space, [], { name: 'Vento', next: 'Chuva', button: advance }, [0, 'playing']);
    await now(KEY.space, [], { name: 'Chuva', next: 'Sino' }, [1, 'playing']);
    await now(KEY.space, [KEY.shift], { name: 'Vento', next: 'Chuva' }, [0, 'playing']);
    const pausedName = texts['status.namePaused'].replace('{name}', 'Vento');
    await now(KEY.escape, [], { name: pausedName, button: texts['status.resume'] }, [0, 'paused']);
    await now(KEY.space, [], { name: 'Vento', button: advance }, [0, 'playing']);
    await now(KEY.escape, [], { name: pausedName }, [0, 'paused']);
    // The second Escape stops: Vento stays current at rest, its whole length on the clock.
    await now(KEY.escape, [], { name: 'Vento', clock: '0:00 / 0:04', button: advance }, [0, 'current']);
    expect((await rows(s))[0].state).toEqual(['current']);

    // On a machine short of CPU the web process's audio thread runs late: the sound server
    // reports underflows of its stream and the media framework's sink then resynchronises to
    // its clock, so a steady tone comes out at its pitch but short. The recorder keeps every
    // frame (its length matches the wall time), and the cue's end is timed on the audio clock.
    // So a cue heard short is keyed once more, and the second must be whole; a cue cut every
    // time still fails.
    let heard = 0;
    let pitch = 0;
    for (let attempt = 1; attempt <= 2; attempt++) {
      const recording = pulse.record();
      await recording.started;
      await sleep(200);
      await now('2', [], { name: 'Chuva', next: 'Sino' }, [1, 'playing']);
      // Played to its trimmed end, it stops by itself.
      await until(() => rows(s), (list) => !list[1].state.includes('playing'), 20_000);
      // What the sound server still holds of it arrives after the screen has moved on.
      await sleep(2000);
      const stoppedAt = Date.now();
      const samples = await recording.stop();
      const span = soundingSpan(samples);
      heard = span.heard;
      pitch = pitchOf(samples);
      console.log(
        `attempt ${attempt}: cue 2 heard for ${heard.toFixed(3)} s within ${span.seconds.toFixed(3)} s at ${pitch.toFixed(0)} Hz; ` +
          `recorded ${(samples.length / RATE).toFixed(3)} s of ${((stoppedAt - recording.startedAt()) / 1000).toFixed(3)} s`,
      );
      if (heard > 0.9) break;
    }
    // Chuva's 440 Hz for the one second between its trims, not Vento's 220 Hz or Sino's 880 Hz.
    // The time heard, not the span: the recording opens with a blip of its own.
    expect(heard).toBeGreaterThan(0.9);
    expect(heard).toBeLessThan(1.15);
    expect(pitch).toBeGreaterThan(400);
    expect(pitch).toBeLessThan(480);

    // The looped cue says so on the clock; two Escapes end the show.
    await now('3', [], { name: 'Sino', next: texts['status.endOfTimeline'] }, [2, 'playing']);
    await until(() => status(s), (bar) => bar.clock.endsWith(texts['status.loopSuffix']));
    await now(KEY.escape, [], { name: texts['status.namePaused'].replace('{name}', 'Sino') }, [2, 'paused']);
    await now(KEY.escape, [], { name: 'Sino' }, [2, 'current']);
  });
});
