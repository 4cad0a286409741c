import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';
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

async function waitForSettings(session: DesktopSession, ids: string[], shown: string): Promise<void> {
  const deadline = Date.now() + 10_000;
  let last: unknown = null;
  while (Date.now() < deadline) {
    const seen = await settingsDevices(session);
    last = seen;
    if (JSON.stringify(seen.options.map(([value]) => value)) === JSON.stringify(['', ...ids]) && seen.shown === shown) return;
    await sleep(50);
  }
  throw new Error(`the settings never listed ${ids} showing "${shown}": ${JSON.stringify(last)}`);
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
  await sleep(300);
  return { a: await a.stop(), b: await b.stop(), aStartedAt: a.startedAt(), bStartedAt: b.startedAt() };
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
    const { a, b } = await playRecorded(pulse, session);
    lookAtOther();
    const onB = soundingSpan(b);
    const onA = soundingSpan(a);
    console.log(`chosen B: ${onB.seconds.toFixed(3)} s at ${onB.rmsDb.toFixed(1)} dBFS on B, ${onA.seconds.toFixed(3)} s on A`);
    expect(onB.seconds).toBeGreaterThan(TONE_SECONDS - 0.1);
    expect(onA.seconds).toBe(0);
    const ours = pulse.streams().filter((s) => s.binary === 'WebKitWebProcess' && s.role === 'webaudio');
    expect(ours.map((s) => s.sink)).toContain('B');
  });

  it('keeps the choice over a restart of the program', async () => {
    await session.quit();
    await sleep(500);
    session = await startProgram(home);
    await click(session, $('.recent-project-item'));
    await waitForState(session, (s) => s.cues.length === 1 && s.library[0]?.status === 'ready');
    expect((await settingsDevices(session)).shown).toBe('B');
    const { a, b } = await playRecorded(pulse, session);
    lookAtOther();
    expect(soundingSpan(b).seconds).toBeGreaterThan(TONE_SECONDS - 0.1);
    expect(soundingSpan(a).seconds).toBe(0);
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

  it('a device unplugged under a sounding cue hands the sound to the default; it is listed again when it returns', async () => {
    await choose(session, 'B');
    // B's recorder follows its monitor to the default's when B goes: only A's recording tells.
    const { a } = await playRecorded(pulse, session, async () => {
      await sleep(500);
      pulse.unloadSink('B');
    });
    lookAtOther();
    console.log(`unplugged after 0.5 s: ${soundingSpan(a).seconds.toFixed(3)} s of the cue on A`);
    expect(soundingSpan(a).seconds).toBeGreaterThan(1);
    // The chosen device has gone: the settings show the default, which is now the choice.
    await waitForSettings(session, ['A'], '');
    expect(await session.execute(`return localStorage.getItem(arguments[0])`, KEY)).toBeNull();

    pulse.loadSink('B');
    await waitForSettings(session, ['A', 'B'], '');
    const again = await playRecorded(pulse, session);
    lookAtOther();
    expect(soundingSpan(again.a).seconds).toBeGreaterThan(TONE_SECONDS - 0.1);
    expect(soundingSpan(again.b).seconds).toBe(0);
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
