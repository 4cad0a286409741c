// A complete export's write to the disk in the real program: the page hands the web process
// extension SIZE_MB (500) of bytes, as the export does, and a timer chain in the page notes
// its longest pause while the write runs, beside the longest pause of the same page left
// idle for as long (the bare counterpart), in turns. A page frozen by the write pauses for
// all of it. The turns start once the page has settled: its first audio set-up scans the
// media framework's plug-ins on the page's thread (seconds in a fresh home), which is no
// part of the write.
// Run after `make build`:  scripts/with-display node ui/bench/export-write.mjs   (SIZE_MB=n, TURNS=n)
import { join } from 'node:path';
import { loadAverage } from './big-show.mjs';
import { makeHome, startProgram } from './desktop-bench-session.mjs';

const sizeMb = Number(process.env.SIZE_MB ?? 500);
const turns = Number(process.env.TURNS ?? 2);
const home = makeHome();
const program = await startProgram(home);
try {
  const path = join(home.root, 'Shows', 'Grande.ove');
  // The turns run longer than the driver's default 30 s for a script.
  await program.command('POST', '/timeouts', { script: 900_000 });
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
    // Settled: a second without a pause over 50 ms, or 30 s at most.
    for (let tries = 0; tries < 30; tries++) {
      const quiet = await longestPause(() => new Promise((resolve) => setTimeout(resolve, 1000)));
      if (quiet.longest < 50) break;
    }
    const turns = [];
    for (let turn = 0; turn < ${turns}; turn++) {
      const write = await longestPause(() => window.__orvaneFiles.write(${JSON.stringify(path)}, bytes));
      const idle = await longestPause(() => new Promise((resolve) => setTimeout(resolve, write.seconds * 1000)));
      turns.push({ write, idle });
    }
    return turns;
  })()`);
  for (const { write, idle } of figures) {
    console.log(`${sizeMb} MB written by the page through the web process: ${write.seconds.toFixed(2)} s; the page's longest pause during it ${write.longest.toFixed(1)} ms, the same page idle as long ${idle.longest.toFixed(1)} ms (${loadAverage()})`);
  }
} finally {
  await program.quit();
  home.remove();
}
