// Importing a ~500 MB complete export in the real program: the growth of the resident memory
// of its web process (the page, which holds the archive) and of its network process (which
// holds the page's files) from before the hand-over to the moment every track is in the
// library (their decodes have begun), and the peak on the way, as multiples of the archive.
// Beside it, the bare counterpart in another launch: the same file read by the page alone.
// The tracks are noise, so no decode adds buffers of its own.
// Run after `make build`:  scripts/with-display node ui/bench/import-memory-desktop.mjs
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { loadAverage } from './big-show.mjs';
import { answerSaveDialog, binary, makeHome, sleep, startProgram } from './desktop-bench-session.mjs';

const TRACKS = 50;
const home = makeHome();
const ove = join(home.root, 'Shows', 'Grande.ove');
execFileSync('python3', ['-c', `
import json, os, sys, zipfile
n = int(sys.argv[2]); size = (500 << 20) // n
tracks = [{"originalFileName": f"Faixa {i}.wav", "fileName": f"tracks/{i:03d}.wav"} for i in range(n)]
doc = {"app": "orvane", "formatVersion": 1, "name": "Grande", "color": "#e8593a", "timeline": [], "tracks": tracks, "trackSettings": {}}
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    z.writestr("project.json", json.dumps(doc, indent=2))
    for i in range(n): z.writestr(f"tracks/{i:03d}.wav", os.urandom(size))
`, ove, String(TRACKS)]);
const archive = statSync(ove).size;

const childrenOf = (pid) => {
  const found = [];
  for (const entry of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) found.push(Number(entry));
    } catch {}
  }
  return found.flatMap((child) => [child, ...childrenOf(child)]);
};
const resident = (pid) => {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
  } catch {
    return 0;
  }
};

/** Samples the web and network processes while `work` runs: growth at its end and at the peak. */
async function watched(program, work) {
  const processes = childrenOf(program.driverPid).filter((pid) => {
    try {
      return /^WebKit(Web|Network)/.test(readFileSync(`/proc/${pid}/comm`, 'utf8'));
    } catch {
      return false;
    }
  });
  const total = () => processes.reduce((sum, pid) => sum + resident(pid), 0);
  const base = total();
  let peak = base;
  const timer = setInterval(() => (peak = Math.max(peak, total())), 5);
  try {
    await work();
  } finally {
    clearInterval(timer);
  }
  const end = total();
  return { end: (end - base) / archive, peak: (Math.max(peak, end) - base) / archive };
}

try {
  let program = await startProgram(home);
  await program.command('POST', '/timeouts', { script: 600_000 });
  await sleep(3000);
  const bare = await watched(program, () => program.evaluate(`window.__onceRead = await window.__orvaneFiles.read(${JSON.stringify(ove)}), 0`));
  await program.quit();

  program = await startProgram(home);
  await sleep(3000);
  const imported = await watched(program, async () => {
    // Handed over as a later launch hands a file over; then confirmed and saved as a new project.
    execFileSync(binary, [ove], { env: home.env, timeout: 30_000 });
    await program.waitFor(`document.querySelector('.modal-actions .btn.primary')`, 60_000);
    await program.execute(`document.querySelector('.modal-actions .btn.primary').click()`);
    await answerSaveDialog(home, join(home.root, 'Shows', 'Grande.ovp'));
    await program.waitFor(`document.querySelectorAll('.library-item').length >= ${TRACKS}`, 300_000);
  });
  await program.quit();
  const times = (figure) => `${figure.toFixed(2)} ×`;
  console.log(`importing a ${(archive / 2 ** 20).toFixed(0)} MB complete export in the program, resident growth of its web and network processes, as a multiple of the archive (${loadAverage()}):`);
  console.log(`  the import, when every track is in the library: ${times(imported.end)}, peak on the way ${times(imported.peak)}`);
  console.log(`  bare: the same file read by the page alone:     ${times(bare.end)}, peak on the way ${times(bare.peak)}`);
} finally {
  home.remove();
}
