// Wall time to import 50 audio files (WAV and MP3, about 300 MB) into the real program until
// every library item is ready (read, written to the audio cache, decoded), beside decoding the
// same bytes alone with decodeAudioData, four at a time, in the same web view. Run:
//   scripts/with-display node ui/bench/import-fifty.mjs        (RUNS=n for more rounds)
import { createProject, fiftyFiles, makeHome, startProgram } from './desktop-bench-session.mjs';

const runs = Number(process.env.RUNS ?? 2);
const { files, megabytes } = fiftyFiles();
const imports = [];
const decodes = [];

for (let run = 0; run < runs; run++) {
  const home = makeHome();
  const program = await startProgram(home);
  try {
    await createProject(program, home, `Bench ${run + 1}`);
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
    home.remove();
  }
}

const best = (xs) => Math.min(...xs);
console.log(`${files.length} files, ${megabytes.toFixed(0)} MB (25 WAV, 25 MP3), best of ${runs} runs, each in a fresh program`);
console.log(`import until every item is ready: ${(best(imports) / 1000).toFixed(2)} s   (runs: ${imports.map((ms) => (ms / 1000).toFixed(2)).join(', ')})`);
console.log(`decodeAudioData alone, 4 at once: ${(best(decodes) / 1000).toFixed(2)} s   (runs: ${decodes.map((ms) => (ms / 1000).toFixed(2)).join(', ')})`);
console.log(`ratio: ${(best(imports) / best(decodes)).toFixed(2)} x   (goal: at most 1.3 x)`);
