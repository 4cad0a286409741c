// Wall time to import 50 audio files (WAV and MP3, about 300 MB) into the real program until
// every library item is ready (read, written to the audio cache, decoded), beside decoding the
// same bytes alone with decodeAudioData, four at a time, in the same web view. Run:
//   scripts/with-display node ui/bench/import-fifty.mjs        (RUNS=n for more rounds)
// The program runs on a private D-Bus session bus, as in any desktop session: without one
// the web view forks a "dbus-launch" for every audio element it makes, which no operator's
// machine does. SESSION_BUS=0 measures that bare case.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { createProject, fiftyFiles, makeHome, sleep, startProgram } from './desktop-bench-session.mjs';

const runs = Number(process.env.RUNS ?? 2);
const withBus = process.env.SESSION_BUS !== '0';
const { files, megabytes } = fiftyFiles();
const imports = [];
const decodes = [];

for (let run = 0; run < runs; run++) {
  const home = makeHome();
  // Where a desktop session's bus listens, and where the web view looks first.
  const bus = withBus
    ? spawn('dbus-daemon', ['--session', `--address=unix:path=${join(home.env.XDG_RUNTIME_DIR, 'bus')}`, '--nofork', '--nopidfile'], {
        env: home.env,
        stdio: 'ignore',
      })
    : null;
  bus?.on('error', (error) => console.warn(`no session bus (${error.message}): the figures are those of SESSION_BUS=0`));
  if (bus) await sleep(200);
  const program = await startProgram(home);
  try {
    // Fifty decodes on a busy machine outlast WebDriver's 30 s default for a script.
    await program.command('POST', '/timeouts', { script: 600_000 });
    await createProject(program, home, `Bench ${run + 1}`);
    // The media framework's one-time start in a fresh web view (half a second to a second)
    // belongs to neither side: a short decode pays it before either is timed.
    await program.evaluate(`(async () => {
      const frames = 4410;
      const view = new DataView(new ArrayBuffer(44 + 2 * frames));
      const text = (at, s) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
      text(0, 'RIFF'); view.setUint32(4, 36 + 2 * frames, true); text(8, 'WAVEfmt ');
      view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
      view.setUint32(24, 44100, true); view.setUint32(28, 88200, true); view.setUint16(32, 2, true);
      view.setUint16(34, 16, true); text(36, 'data'); view.setUint32(40, 2 * frames, true);
      const context = new AudioContext();
      await context.decodeAudioData(view.buffer);
      await context.close();
    })()`);
    await program.execute(`
      window.__bench = { started: 0, ready: 0 };
      const input = document.querySelector('[data-testid="import-audio"]');
      input.addEventListener('change', () => {
        window.__bench.started = performance.now();
        window.__picked = [...input.files];
      }, { capture: true });
      const list = document.querySelector('[data-testid="library"]');
      new MutationObserver(() => {
        const items = list.querySelectorAll('li');
        if (!window.__bench.ready && items.length === ${files.length} && [...items].every((li) => li.dataset.status !== 'decoding'))
          window.__bench.ready = performance.now();
      }).observe(list, { subtree: true, childList: true, attributes: true });`);
    await program.pickAudio(files);
    await program.waitFor(`window.__bench.ready > 0`);
    const { started, ready, failed } = await program.execute(`return { started: window.__bench.started, ready: window.__bench.ready,
      failed: document.querySelectorAll('[data-testid="library"] li[data-status="error"], [data-testid="library"] li[data-hash=""]').length };`);
    if (failed) throw new Error(`${failed} items failed to import`);
    imports.push(ready - started);

    // The same bytes, decoded alone four at a time.
    decodes.push(await program.evaluate(`(async () => {
      // The very files the import was given, read first (not timed).
      const bytes = [];
      for (const file of window.__picked) bytes.push(await file.arrayBuffer());
      const context = new AudioContext();
      const started = performance.now();
      let next = 0;
      const worker = async () => { while (next < bytes.length) await context.decodeAudioData(bytes[next++]); };
      await Promise.all([worker(), worker(), worker(), worker()]);
      const took = performance.now() - started;
      await context.close();
      return took;
    })()`));
  } finally {
    await program.quit();
    bus?.kill();
    home.remove();
  }
}

const best = (xs) => Math.min(...xs);
console.log(`${files.length} files, ${megabytes.toFixed(0)} MB (25 WAV, 25 MP3), best of ${runs} runs, each in a fresh program ${withBus ? 'on a session bus' : 'without a session bus'}`);
console.log(`import until every item is ready: ${(best(imports) / 1000).toFixed(2)} s   (runs: ${imports.map((ms) => (ms / 1000).toFixed(2)).join(', ')})`);
console.log(`decodeAudioData alone, 4 at once: ${(best(decodes) / 1000).toFixed(2)} s   (runs: ${decodes.map((ms) => (ms / 1000).toFixed(2)).join(', ')})`);
// Each run's own pair shared the machine's load of the moment, so its ratio is the steadier figure.
const ratios = imports.map((ms, i) => (ms / decodes[i]).toFixed(2)).join(', ');
console.log(`ratio: ${(best(imports) / best(decodes)).toFixed(2)} x   (each run: ${ratios}; goal: at most 1.3 x)`);
