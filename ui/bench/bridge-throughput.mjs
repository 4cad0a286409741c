// Whole files between the real program's page and the disk (200 MB written, then read
// back, through the shell's file channel), side by side in one run with the limits of
// the machine: `pread` into a freshly allocated buffer (a small C program), and
// `cat > tmp && sync tmp && mv tmp target` for a write that is flushed and renamed as
// the program's is. Also the peak memory of the web and UI processes above their level
// before each transfer. Run under the desktop session after `make build`:
//   scripts/with-display node ui/bench/bridge-throughput.mjs     (MEGABYTES=n, RUNS=n)
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, readlinkSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { binary, makeHome, sleep, startProgram } from './desktop-bench-session.mjs';

const megabytes = Number(process.env.MEGABYTES ?? 200);
const runs = Number(process.env.RUNS ?? 3);

// ---- processes and their memory ----

function children() {
  const byParent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const comm = stat.slice(stat.indexOf('(') + 1, close);
      const ppid = Number(stat.slice(close + 2).split(' ')[1]);
      if (!byParent.has(ppid)) byParent.set(ppid, []);
      byParent.get(ppid).push({ pid: Number(name), comm });
    } catch {
      // gone meanwhile
    }
  }
  return byParent;
}

function descendants(pid, byParent = children()) {
  const out = [];
  for (const child of byParent.get(pid) ?? []) out.push(child, ...descendants(child.pid, byParent));
  return out;
}

const rssOf = (pid) => {
  try {
    const found = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return found ? Number(found[1]) : null;
  } catch {
    return null;
  }
};
// A process that has exited but is not reaped yet has no resident memory: the driver leaves
// a first launch of the program behind that way.
const alive = ({ pid }) => rssOf(pid) !== null;
const homeOf = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').find((entry) => entry.startsWith('HOME='))?.slice(5);
  } catch {
    return undefined;
  }
};

/** The program started by this WebDriver, and its web process. */
function programProcesses(driverPid, home) {
  const byParent = children();
  const ui = descendants(driverPid, byParent).filter(alive).find(({ pid }) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === binary;
    } catch {
      return false;
    }
  });
  // In its sandbox the web process is the child of the sandbox's launcher, and may come to
  // be no descendant at all: then it is the one that has the benchmark's home.
  const isWeb = ({ comm }) => comm.startsWith('WebKitWebProces');
  const web = (ui && descendants(ui.pid, byParent).filter(alive).find(isWeb)) ??
    [...byParent.values()].flat().filter(isWeb).filter(alive).find(({ pid }) => homeOf(pid) === home);
  if (!ui || !web) throw new Error('cannot find the program and its web process');
  return { ui: ui.pid, web: web.pid };
}

const rssKb = (pid) => {
  const kb = rssOf(pid);
  if (kb === null) throw new Error(`process ${pid} has ended`);
  return kb;
};

/** Runs `task` while sampling both processes; answers its result and each one's peak rise in MB. */
async function withPeaks(pids, task) {
  const base = { ui: rssKb(pids.ui), web: rssKb(pids.web) };
  const peak = { ...base };
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak.ui = Math.max(peak.ui, rssKb(pids.ui));
      peak.web = Math.max(peak.web, rssKb(pids.web));
      await sleep(5);
    }
  })();
  // A failed sample ends the run through the caller, which still quits the program.
  sampler.catch(() => (sampling = false));
  let result;
  try {
    result = await task();
  } finally {
    sampling = false;
  }
  await sampler;
  return { result, ui: (peak.ui - base.ui) / 1024, web: (peak.web - base.web) / 1024 };
}

// ---- the machine's own figures ----

const PREAD = `
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
int main(int argc, char** argv) {
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  int fd = open(argv[1], O_RDONLY);
  struct stat st;
  fstat(fd, &st);
  char* buffer = malloc(st.st_size);
  size_t done = 0;
  while (done < (size_t)st.st_size) {
    ssize_t n = pread(fd, buffer + done, st.st_size - done, done);
    if (n <= 0) return 1;
    done += n;
  }
  clock_gettime(CLOCK_MONOTONIC, &b);
  printf("%f\\n", (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6);
  return buffer[done / 2] == 42 ? 0 : 0;
}`;

const timedShell = (script) => {
  const t = process.hrtime.bigint();
  execFileSync('sh', ['-c', script]);
  return Number(process.hrtime.bigint() - t) / 1e6;
};

const home = makeHome();
const program = await startProgram(home);
try {
  await program.command('POST', '/timeouts', { script: 600_000 });
  // The page may write only project files below the home: an export's name, any bytes.
  const target = join(home.root, 'Shows', 'bench.ove');
  const pids = programProcesses(program.driverPid, home.root);
  const figures = { write: [], read: [], writeMem: [], readMem: [] };

  await program.evaluate(`(async () => {
    const bytes = new Uint8Array(${megabytes} << 20);
    for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
    window.__bench = bytes;
  })()`);
  for (let i = 0; i < runs; i++) {
    const write = await withPeaks(pids, () =>
      program.evaluate(`(async () => {
        const t = performance.now();
        await window.__orvaneFiles.write(${JSON.stringify(target)}, window.__bench);
        return performance.now() - t;
      })()`),
    );
    // Each read gets a fresh array, and drops it before the next.
    const read = await withPeaks(pids, () =>
      program.evaluate(`(async () => {
        const t = performance.now();
        const back = await window.__orvaneFiles.read(${JSON.stringify(target)});
        const took = performance.now() - t;
        if (back.length !== window.__bench.length || back[12345] !== window.__bench[12345]) throw new Error('different bytes');
        return took;
      })()`),
    );
    figures.write.push(write.result);
    figures.writeMem.push(write);
    figures.read.push(read.result);
    figures.readMem.push(read);
  }

  const size = statSync(target).size;
  const tools = join(home.root, 'tools');
  execFileSync('mkdir', ['-p', tools]);
  writeFileSync(join(tools, 'pread.c'), PREAD);
  execFileSync('cc', ['-O2', '-o', join(tools, 'pread'), join(tools, 'pread.c')]);
  const machine = { pread: [], catSyncMv: [] };
  const copy = join(home.root, 'Shows', '.copy.tmp');
  const moved = join(home.root, 'Shows', 'copy.bin');
  for (let i = 0; i < runs; i++) {
    machine.pread.push(Number(execFileSync(join(tools, 'pread'), [target]).toString()));
    machine.catSyncMv.push(timedShell(`cat '${target}' > '${copy}' && sync '${copy}' && mv '${copy}' '${moved}'`));
    rmSync(moved);
  }

  const best = (xs) => Math.min(...xs);
  const mb = size / (1 << 20);
  const rate = (ms) => `${(mb / (ms / 1000)).toFixed(0).padStart(5)} MB/s (${ms.toFixed(0)} ms)`;
  const peaks = (list) =>
    `web process +${Math.max(...list.map((m) => m.web)).toFixed(0)} MB, UI process +${Math.max(...list.map((m) => m.ui)).toFixed(0)} MB`;
  console.log(`file: ${mb.toFixed(0)} MB on the same disk, best of ${runs}, in one run`);
  console.log(`bridge read:                        ${rate(best(figures.read))}`);
  console.log(`pread into a fresh buffer:          ${rate(best(machine.pread))}   bridge/pread: ${(best(machine.pread) / best(figures.read)).toFixed(2)} x`);
  console.log(`bridge write (fsync, rename):       ${rate(best(figures.write))}`);
  console.log(`cat > tmp && sync tmp && mv:        ${rate(best(machine.catSyncMv))}   bridge/cat: ${(best(machine.catSyncMv) / best(figures.write)).toFixed(2)} x`);
  console.log(`peak memory during a read:  ${peaks(figures.readMem)}`);
  console.log(`peak memory during a write: ${peaks(figures.writeMem)}`);
} finally {
  await program.quit();
  home.remove();
}
