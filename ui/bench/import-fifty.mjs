// Fifty audio files (WAV and MP3, about 300 MB) in the real program, each phase beside
// the same work done alone in the same web view:
//  - import until every library item is ready (read, written to the audio cache, decoded),
//    against decodeAudioData of the same bytes alone, four at a time;
//  - opening the saved project of those 50 tracks in a fresh program until every track is
//    ready, against reading the same cached files through the file channel and decoding
//    them alone, four at a time.
// Run in the desktop session after `make build` (RUNS=n for more rounds):
//   scripts/with-display node ui/bench/import-fifty.mjs
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { loadAverage } from './big-show.mjs';
import { createProject, fiftyFiles, makeHome, sleep, startProgram } from './desktop-bench-session.mjs';

const runs = Number(process.env.RUNS ?? 2);
const { files, megabytes } = fiftyFiles();
const figures = { import: [], decode: [], open: [], readDecode: [] };
const loads = [];

// The media framework's one-time start in a fresh web view (half a second to a second)
// belongs to neither side: a short decode pays it before anything is timed.
const WARM_UP = `(async () => {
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
})()`;

// Marks the moment the library holds all fifty items and none is still decoding.
const WATCH_LIBRARY = `
  window.__bench = { started: 0, ready: 0 };
  const watch = () => {
    const durations = [...document.querySelectorAll('.library-panel .library-item .lib-dur')];
    // A length shown, or the failure mark: nothing still decoding.
    if (!window.__bench.ready && window.__bench.started && durations.length === ${files.length} &&
        durations.every((d) => /^\\d+:\\d\\d$/.test(d.textContent.trim()) || d.classList.contains('lib-dur-error')))
      window.__bench.ready = performance.now();
  };
  new MutationObserver(watch).observe(document.body, { subtree: true, childList: true, attributes: true });`;

/** Decodes `bytesExpression` (an array of ArrayBuffers) four at a time; answers the ms. */
const decodeFourAtATime = (prepare, timedRead) => `(async () => {
  ${prepare}
  const context = new AudioContext();
  const started = performance.now();
  let next = 0;
  const worker = async () => {
    while (next < inputs.length) {
      const input = inputs[next++];
      await context.decodeAudioData(${timedRead});
    }
  };
  await Promise.all([worker(), worker(), worker(), worker()]);
  const took = performance.now() - started;
  await context.close();
  return took;
})()`;

async function failedItems(program) {
  return program.execute(`return document.querySelectorAll('.library-panel .library-item .lib-dur-error').length;`);
}

for (let run = 0; run < runs; run++) {
  const home = makeHome();
  try {
    // Import.
    let program = await startProgram(home);
    let projectPath;
    try {
      // Fifty decodes on a busy machine outlast WebDriver's 30 s default for a script.
      await program.command('POST', '/timeouts', { script: 600_000 });
      projectPath = await createProject(program, home, `Bench ${run + 1}`);
      await program.evaluate(WARM_UP);
      await program.execute(`${WATCH_LIBRARY}
        const input = document.querySelector('.library-panel input[type="file"]');
        input.addEventListener('change', () => {
          window.__bench.started = performance.now();
          window.__picked = [...input.files];
        }, { capture: true });`);
      await program.pickAudio(files);
      await program.waitFor(`window.__bench.ready > 0`);
      const { started, ready } = await program.execute(`return window.__bench;`);
      if (await failedItems(program)) throw new Error('items failed to import');
      figures.import.push(ready - started);
      loads.push(`import ${loadAverage()}`);
      // The very files the import was given, read first (not timed).
      figures.decode.push(
        await program.evaluate(
          decodeFourAtATime(`const inputs = []; for (const file of window.__picked) inputs.push(await file.arrayBuffer());`, 'input'),
        ),
      );
      // The autosave of the fifty tracks has landed once the state reads saved again.
      // Fifty cues as well, so the saved project is a show and not only a library.
      // A row shows its buttons only near the view: each is brought there before its click.
      await program.evaluate(`(async () => {
        for (const item of document.querySelectorAll('.library-panel .library-item')) {
          item.scrollIntoView({ block: 'nearest' });
          let button = item.querySelector('.add-btn');
          for (let i = 0; !button && i < 100; i++) {
            await new Promise((resolve) => requestAnimationFrame(resolve));
            button = item.querySelector('.add-btn');
          }
          button?.click();
        }
      })()`);
      await program.waitFor(`document.querySelectorAll('.cue-item').length === ${files.length}`);
      // Past the autosave's 500 ms wait, the state reads saved once the write has landed.
      await sleep(1500);
      await program.waitFor(`document.querySelector('.save-status-saved')`);
    } finally {
      await program.quit();
    }

    // Open the saved project in a fresh program, from the recent list.
    program = await startProgram(home);
    try {
      await program.command('POST', '/timeouts', { script: 600_000 });
      await program.evaluate(WARM_UP);
      const entry = `[...document.querySelectorAll('.recent-project-item')].find((b) => b.querySelector('.recent-project-name')?.textContent.trim() === ${JSON.stringify(`Bench ${run + 1}`)})`;
      await program.waitFor(entry, 30_000);
      await program.execute(`${WATCH_LIBRARY}
        window.__bench.started = performance.now();
        ${entry}.click();`);
      await program.waitFor(`window.__bench.ready > 0`);
      const { started, ready } = await program.execute(`return window.__bench;`);
      if (await failedItems(program)) throw new Error('tracks failed to open');
      figures.open.push(ready - started);
      loads.push(`open ${loadAverage()}`);
      const cache = join(home.root, '.local/share/com.quillmere.orvane/audio-cache');
      const cached = readdirSync(cache).map((name) => join(cache, name));
      if (cached.length !== files.length) throw new Error(`${cached.length} files in the audio cache`);
      figures.readDecode.push(
        await program.evaluate(
          decodeFourAtATime(`const inputs = ${JSON.stringify(cached)};`, '(await window.__orvaneFiles.read(input)).buffer'),
        ),
      );
    } finally {
      await program.quit();
    }
  } finally {
    home.remove();
  }
}

const best = (xs) => Math.min(...xs);
const seconds = (xs) => `${(best(xs) / 1000).toFixed(2)} s   (runs: ${xs.map((ms) => (ms / 1000).toFixed(2)).join(', ')})`;
// Each run's own pair shared the machine's load of the moment, so its ratio is the steadier figure.
const ratio = (a, b) => `${(best(a) / best(b)).toFixed(2)} x   (each run: ${a.map((ms, i) => (ms / b[i]).toFixed(2)).join(', ')}; goal: at most 1.3 x)`;
console.log(`${files.length} files, ${megabytes.toFixed(0)} MB (25 WAV, 25 MP3), best of ${runs} runs, each phase in a fresh program (${loadAverage()} at the end)`);
console.log(`import until every item is ready:        ${seconds(figures.import)}`);
console.log(`decodeAudioData alone, 4 at once:        ${seconds(figures.decode)}`);
console.log(`import ratio: ${ratio(figures.import, figures.decode)}`);
console.log(`open of the saved project until ready:   ${seconds(figures.open)}`);
console.log(`read + decode alone, 4 at once:          ${seconds(figures.readDecode)}`);
console.log(`loads at the measurements: ${loads.join('; ')}`);
console.log(`open ratio: ${ratio(figures.open, figures.readDecode)}`);
