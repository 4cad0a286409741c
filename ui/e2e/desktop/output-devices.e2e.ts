import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';
import { logOf, waitForLog } from '../helpers/program-files';
import { PulseServer, RATE, soundingBlocks, soundingSpan } from '../helpers/pulse';
import { $, click, controls, createProject, importAudio, menuEntry, pageUp, waitForState } from './screens';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const KEY = 'orvaneDesk.audioOutputDeviceId.v1';
const TONE_SECONDS = 4;

interface Outputs {
  available: boolean;
  devices: { deviceId: string; label: string; isDefault: boolean }[];
}

/** What the shell itself answers the page about the devices. */
const listed = (session: DesktopSession) => session.invoke<Outputs>('audio_output:list');

const deviceSelect = $('.audio-output-setting select');

/** Opens the settings from the main menu unless they are open already. */
async function openSettings(session: DesktopSession): Promise<void> {
  if (await session.execute<boolean>(`return !!${$('.settings-popover .audio-restart-setting')}`)) return;
  await menuEntry(session, 2);
  await session.waitFor($('.settings-popover .audio-restart-setting'));
}

/** The settings' device list as the operator sees it: [value, text] per option, and the one shown. */
async function settingsDevices(session: DesktopSession): Promise<{ options: string[][]; shown: string | null }> {
  await openSettings(session);
  return session.execute(`const select = ${deviceSelect};
    return { options: select ? [...select.options].map((o) => [o.value, o.text]) : [], shown: select?.value ?? null };`);
}

async function waitForSettingsMatching(
  session: DesktopSession,
  test: (seen: { options: string[][]; shown: string | null }) => boolean,
  what: string,
): Promise<void> {
  const deadline = Date.now() + 10_000;
  let last: unknown = null;
  while (Date.now() < deadline) {
    const seen = await settingsDevices(session);
    last = seen;
    if (test(seen)) return;
    await sleep(50);
  }
  throw new Error(`the settings never showed ${what}: ${JSON.stringify(last)}`);
}

async function waitForSettings(session: DesktopSession, ids: string[], shown: string): Promise<void> {
  await waitForSettingsMatching(
    session,
    (seen) =>
      JSON.stringify(seen.options) === JSON.stringify([seen.options[0], ...ids.map((id) => [id, id])]) && seen.shown === shown,
    `${ids} showing "${shown}"`,
  );
}

/** The program's log lines that hold `message`, once the first has reached the file. */
async function logLinesWith(home: TestHome, message: string): Promise<string[]> {
  await waitForLog(home, message);
  return readFileSync(logOf(home), 'utf8').split('\n').filter((line) => line.includes(message));
}

/** Picks a device in the settings, '' for the system default. */
async function choose(session: DesktopSession, deviceId: string): Promise<void> {
  await openSettings(session);
  await session.execute(`const select = ${deviceSelect}; select.value = arguments[0];
    select.dispatchEvent(new Event('change', { bubbles: true }));`, deviceId);
}

async function startProgram(home: TestHome): Promise<DesktopSession> {
  const session = await DesktopSession.start(home);
  await pageUp(session);
  return session;
}

async function newProjectWithTone(session: DesktopSession, home: TestHome, name: string, tone: string): Promise<void> {
  const path = join(home.root, `${name}.ovp`);
  await createProject(session, home, name, path);
  await session.waitFor(controls.workScreen);
  for (let i = 0; i < 200 && !existsSync(path); i++) await sleep(50);
  await importAudio(session, [tone]);
  await waitForState(session, (s) => s.library.length === 1 && s.library[0].status === 'ready');
  await click(session, controls.addCue(0));
  await waitForState(session, (s) => s.cues.length === 1);
}

/** Plays the cue while both sinks are recorded; `during` runs once the cue sounds. */
async function playRecorded(
  pulse: PulseServer,
  session: DesktopSession,
  during: () => Promise<void> = async () => {},
): Promise<{ a: Float32Array; b: Float32Array; aStartedAt: number; bStartedAt: number }> {
  const a = pulse.record('A');
  const b = pulse.record('B');
  await Promise.all([a.started, b.started]);
  await sleep(200);
  await click(session, controls.cueName(0));
  await session.waitFor(`document.querySelector('.cue-item.playing')`);
  await during();
  await session.waitFor(`!document.querySelector('.cue-item.playing')`, 10_000);
  // The server's queue still holds the cue's last tenths when the row says it has ended.
  await sleep(600);
  return { a: await a.stop(), b: await b.stop(), aStartedAt: a.startedAt(), bStartedAt: b.startedAt() };
}

/**
 * Plays the cue where only B may hear it, and answers how long B heard it. On a busy machine the
 * web view's own underruns can cost a sound its first tenths, wherever it plays; a cue heard short
 * on B and not at all on A is played once more, and the second must be whole.
 */
async function playWholeOnB(pulse: PulseServer, session: DesktopSession, lookAtOther: () => void): Promise<number> {
  let heard = 0;
  for (let attempt = 1; attempt <= 2; attempt++) {
    const { a, b } = await playRecorded(pulse, session);
    lookAtOther();
    const onB = soundingSpan(b);
    const onA = soundingSpan(a);
    console.log(`attempt ${attempt}: ${onB.seconds.toFixed(3)} s at ${onB.rmsDb.toFixed(1)} dBFS on B, ${onA.seconds.toFixed(3)} s on A`);
    expect(onA.seconds).toBe(0);
    heard = onB.seconds;
    if (heard > TONE_SECONDS - 0.1) break;
  }
  return heard;
}

// The program's cues reach the output device the operator chose on the sound server,
// streams the web view opens later included, and never another program's sound.
describe('output devices of the sound server in the real program', () => {
  let home: TestHome;
  let pulse: PulseServer;
  let session: DesktopSession;
  let other: ChildProcess;
  /** Where the other program's stream plays, every time a test looks. */
  const otherSinks: string[] = [];
  const lookAtOther = () => {
    const stream = pulse.streams().find((s) => s.processId === other.pid);
    otherSinks.push(stream?.sink ?? 'gone');
  };

  /** Quits and starts the program again, opens the show and plays its cue: B is chosen and heard, A is silent. */
  async function restartAndPlayOnB(): Promise<void> {
    await session.quit();
    await sleep(500);
    session = await startProgram(home);
    await click(session, $('.recent-project-item'));
    await waitForState(session, (s) => s.cues.length === 1 && s.library[0]?.status === 'ready');
    expect((await settingsDevices(session)).shown).toBe('B');
    expect(await playWholeOnB(pulse, session, lookAtOther)).toBeGreaterThan(TONE_SECONDS - 0.1);
  }

  beforeAll(async () => {
    home = makeTestHome();
    home.env.GSETTINGS_BACKEND = 'memory';
    pulse = await PulseServer.start(home, ['A', 'B']);
    const tone = join(home.root, 'Tom.wav');
    // 4 s of 440 Hz at half of full scale.
    execFileSync('sox', ['-n', '-r', String(RATE), '-c', '2', '-b', '16', tone, 'synth', String(TONE_SECONDS), 'sine', '440', 'vol', '0.5']);
    // A second program on the default device, too quiet to show in the recordings.
    const hum = join(home.root, 'hum.wav');
    execFileSync('sox', ['-n', '-r', String(RATE), '-c', '2', '-b', '16', hum, 'synth', '120', 'sine', '220', 'vol', '0.0005']);
    other = spawn('paplay', [hum], { env: home.env, stdio: 'ignore' });

    session = await startProgram(home);
    await newProjectWithTone(session, home, 'Saidas', tone);
    for (let i = 0; i < 100 && !pulse.streams().some((s) => s.processId === other.pid); i++) await sleep(50);
    lookAtOther();
  });
  afterAll(async () => {
    await session?.quit();
    other?.kill();
    pulse?.stop();
    home?.remove();
  });

  it('lists both devices in the settings by the names the sound server gives them', async () => {
    expect(await listed(session)).toEqual({
      available: true,
      devices: [
        { deviceId: 'A', label: 'A', isDefault: true },
        { deviceId: 'B', label: 'B', isDefault: false },
      ],
    });
    const { options, shown } = await settingsDevices(session);
    expect(options.slice(1)).toEqual([['A', 'A'], ['B', 'B']]);
    expect(options[0][0]).toBe('');
    expect(shown).toBe('');
    // The names are the server's: there is no permission to ask for.
    const hints = await session.execute<string[]>(`return [...document.querySelectorAll('.audio-output-hint')].map((p) => p.textContent)`);
    expect(hints.join(' ')).not.toMatch(/Detect|negada|denied/i);
  });

  it('plays a cue on the chosen device only', async () => {
    await choose(session, 'B');
    await session.waitFor(`localStorage.getItem(${JSON.stringify(KEY)}) === 'B'`);
    expect(await playWholeOnB(pulse, session, lookAtOther)).toBeGreaterThan(TONE_SECONDS - 0.1);
    const ours = pulse.streams().filter((s) => s.binary === 'WebKitWebProcess' && s.role === 'webaudio');
    expect(ours.map((s) => s.sink)).toContain('B');
  });

  it('keeps the choice over a restart of the program', async () => {
    await restartAndPlayOnB();
  });

  it('moves a sounding cue to the system default when the default is chosen', async () => {
    let chosenAt = 0;
    let answeredAt = 0;
    const { a, b, aStartedAt, bStartedAt } = await playRecorded(pulse, session, async () => {
      await sleep(500);
      chosenAt = Date.now();
      await choose(session, '');
      answeredAt = Date.now();
    });
    lookAtOther();
    const onB = soundingBlocks(b);
    const onA = soundingBlocks(a);
    expect(onB.length).toBeGreaterThan(0);
    expect(onA.length).toBeGreaterThan(0);
    const lastOnB = bStartedAt + (onB.at(-1)! + 0.01) * 1000;
    const firstOnA = aStartedAt + onA[0] * 1000;
    console.log(
      `to the default: command answered after ${answeredAt - chosenAt} ms; the tone left B ${Math.round(lastOnB - chosenAt)} ms ` +
        `and reached A ${Math.round(firstOnA - chosenAt)} ms after the choice (gap ${Math.round(firstOnA - lastOnB)} ms)`,
    );
    // Before the choice on B only, after it on A only, and nothing lost on the way.
    expect(onB.at(-1)! * 1000 + bStartedAt).toBeLessThan(onA.at(-1)! * 1000 + aStartedAt);
    expect(onA.at(-1)! - onA[0] + (onB.at(-1)! - onB[0])).toBeGreaterThan(TONE_SECONDS - 0.3);
  });

  it('a device unplugged under a sounding cue hands the sound to the default and takes it back within a second when it returns', async () => {
    await choose(session, 'B');
    await session.waitFor(`localStorage.getItem(${JSON.stringify(KEY)}) === 'B'`);
    // Looping, so the cue sounds for as long as the device is away and after it is back.
    await click(session, controls.cueLoop(0));
    await waitForState(session, (s) => s.cues[0]?.loop === true);
    const a = pulse.record('A');
    await a.started;
    await click(session, controls.cueName(0));
    await session.waitFor(`document.querySelector('.cue-item.playing')`);
    await sleep(1000);
    const unplugging = Date.now();
    pulse.unloadSink('B');
    // Once the sound server has let B go: its streams moved to the default on the way.
    const unpluggedAt = Date.now();
    // Still the choice, stored and shown, and marked as gone.
    await waitForSettingsMatching(
      session,
      ({ options, shown }) => shown === 'B' && options.length === 3 && options[1][0] === 'A' && /^B \(.+\)$/.test(options[2][1]),
      'B shown as chosen and disconnected',
    );
    expect(await session.execute(`return localStorage.getItem(arguments[0])`, KEY)).toBe('B');
    await sleep(Math.max(0, unpluggedAt + 1000 - Date.now()));
    pulse.loadSink('B');
    // From here B is in the server's list.
    const pluggedAt = Date.now();
    // A recorder of the new B: the first one would have followed its monitor to A's.
    const b = pulse.record('B');
    await b.started;
    await sleep(2000);
    // The loop let go, the cue ends at the end of its present pass.
    await click(session, controls.cueLoop(0));
    await waitForState(session, (s) => s.cues[0]?.loop === false);
    await session.waitFor(`!document.querySelector('.cue-item.playing')`, 10_000);
    await sleep(300);
    const onA = soundingBlocks(await a.stop()).map((at) => a.startedAt() + at * 1000);
    const onB = soundingBlocks(await b.stop()).map((at) => b.startedAt() + at * 1000);
    lookAtOther();

    expect(onA.length).toBeGreaterThan(0);
    expect(onB.length).toBeGreaterThan(0);
    const leftA = onA.at(-1)! + 10;
    console.log(
      `unplugged: the cue reached A after ${Math.round(onA[0] - unpluggedAt)} ms; plugged back after ${pluggedAt - unpluggedAt} ms: ` +
        `it left A ${Math.round(leftA - pluggedAt)} ms later (B recorded from ${Math.round(b.startedAt() - pluggedAt)} ms, ` +
        `sounding from ${Math.round(onB[0] - pluggedAt)} ms), ${(onB.length / 100).toFixed(2)} s on B`,
    );
    // On A only while B was away, then back on B within a second.
    expect(onA[0]).toBeGreaterThan(unplugging - 100);
    expect(onA[0] - unpluggedAt).toBeLessThan(1000);
    expect(leftA - pluggedAt).toBeLessThan(1000);
    expect(onB.at(-1)! - Math.max(onB[0], leftA)).toBeGreaterThan(1500);
    // Listed as itself again; the operator reads of it once in the log.
    await waitForSettings(session, ['A', 'B'], 'B');
    expect(await logLinesWith(home, 'Dispositivo de saída de áudio desconectado')).toHaveLength(1);
  });

  it('keeps the device that came back chosen over a restart of the program, and plays there', async () => {
    await restartAndPlayOnB();
  });

  it('never moves another program\'s sound', () => {
    expect(otherSinks.length).toBeGreaterThan(4);
    expect(new Set(otherSinks)).toEqual(new Set(['A']));
  });
});

describe('the real program without a sound server', () => {
  let home: TestHome;
  let session: DesktopSession;

  beforeAll(async () => {
    home = makeTestHome();
    home.env.GSETTINGS_BACKEND = 'memory';
    // Only the home's own server, which is not there yet: never the desktop session's.
    home.env.PULSE_SERVER = `unix:${join(home.env.XDG_RUNTIME_DIR!, 'pulse', 'native')}`;
    session = await startProgram(home);
  });
  let pulse: PulseServer | null = null;
  afterAll(async () => {
    await session?.quit();
    pulse?.stop();
    home?.remove();
  });

  it('starts, offers no device choice, and still plays', async () => {
    expect(await listed(session)).toEqual({ available: false, devices: [] });
    await expect(session.invoke('audio_output:select', { deviceId: 'B' })).rejects.toThrow(/^unavailable: /);
    const tone = join(home.root, 'Tom.wav');
    execFileSync('sox', ['-n', '-r', String(RATE), '-c', '2', '-b', '16', tone, 'synth', String(TONE_SECONDS), 'sine', '440', 'vol', '0.5']);
    await newProjectWithTone(session, home, 'Mudo', tone);
    await openSettings(session);
    expect(await session.execute(`return !!${$('.audio-output-setting')}`)).toBe(false);
    await click(session, controls.cueName(0));
    await session.waitFor(`document.querySelector('.cue-item.playing')`);
  });

  it('offers the choice once a sound server starts, and withdraws it when the server goes', async () => {
    pulse = await PulseServer.start(home, ['A', 'B']);
    await waitForSettings(session, ['A', 'B'], '');
    pulse.stop();
    pulse = null;
    await session.waitFor(`!${$('.audio-output-setting')}`);
    expect(await listed(session)).toEqual({ available: false, devices: [] });
  });
});
