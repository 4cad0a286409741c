// A complete export's write to the disk in the real program: the page hands the web process
// extension SIZE_MB (500) of bytes, as the export does, and a timer chain in the page notes
// its longest pause while the write runs, beside the longest pause of the same page left
// idle for as long (the bare counterpart). A page frozen by the write pauses for all of it.
// Run after `make build`:  scripts/with-display node ui/bench/export-write.mjs   (SIZE_MB=n)
import { join } from 'node:path';
import { loadAverage } from './big-show.mjs';
import { makeHome, startProgram } from './desktop-bench-session.mjs';

const sizeMb = Number(process.env.SIZE_MB ?? 500);
const home = makeHome();
const program = await startProgram(home);
try {
  const path = join(home.root, 'Shows', 'Grande.ove');
  const figures = await program.evaluate(`(async () => {
    const bytes = new Uint8Array(${sizeMb} << 20);
    for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
    // The longest gap between runs of a zero-delay timer while 'work' runs.
    const longestPause = async (work) => {
      let longest = 0, last = performance.now(), running = true;
      const tick = () => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
        if (running) setTimeout(tick, 0);
      };
      setTimeout(tick, 0);
      const from = performance.now();
      await work();
      running = false;
      return { longest, seconds: (performance.now() - from) / 1000 };
    };
    const write = await longestPause(() => window.__orvaneFiles.write(${JSON.stringify(path)}, bytes));
    const idle = await longestPause(() => new Promise((resolve) => setTimeout(resolve, write.seconds * 1000)));
    return { write, idle };
  })()`);
  console.log(`${sizeMb} MB written by the page through the web process: ${figures.write.seconds.toFixed(2)} s; the page's longest pause during it ${figures.write.longest.toFixed(1)} ms, the same page idle as long ${figures.idle.longest.toFixed(1)} ms (${loadAverage()})`);
} finally {
  await program.quit();
  home.remove();
}
