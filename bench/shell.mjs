// Start-up and bridge figures of the real program, side by side with a bare WebKitGTK
// window. Run under a display: `make bench` (or scripts/with-display node bench/shell.mjs).
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const build = join(root, 'build');
const runs = Number(process.env.RUNS ?? 10);

function home() {
  const dir = mkdtempSync('/tmp/ovb-');
  mkdirSync(join(dir, 'run'));
  chmodSync(join(dir, 'run'), 0o700);
  return {
    dir,
    env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: join(dir, 'run'), XDG_DATA_HOME: join(dir, 'd'),
      XDG_CACHE_HOME: join(dir, 'c'), XDG_CONFIG_HOME: join(dir, 'g'), ORVANE_STARTUP_TRACE: '1',
      MESA_SHADER_CACHE_DISABLE: 'true', NO_AT_BRIDGE: '1' },
  };
}

// A recent list of five shows, three of them on disk, as the start screen finds it.
function withRecentList(h) {
  const data = join(h.dir, 'd', 'com.quillmere.orvane');
  mkdirSync(join(h.dir, 'Shows'), { recursive: true });
  mkdirSync(data, { recursive: true });
  const entries = Array.from({ length: 5 }, (_, i) => {
    const path = join(h.dir, 'Shows', `Show ${i + 1}.ovp`);
    if (i < 3) writeFileSync(path, '');
    return { path, name: `Show ${i + 1}`, color: '#0277bd', lastOpenedAt: new Date(2026, 0, i + 1).toISOString() };
  });
  writeFileSync(join(data, 'recent-projects.json'), JSON.stringify(entries));
}

// The milestones on the way to the start screen, in the order they come.
const STEPS = ['first-page-call', 'page-root-mounted', 'page-start-screen-built', 'page-start-screen'];

// Launch to the trace line `mark` of the shell (by default the first message that the
// page's script sends to the native side), in ms. `steps`, when given, collects the time
// of every milestone seen on the way.
function startup(binary, closeAfter, mark = 'first-page-call', { args = [], steps = null } = {}) {
  const h = home();
  if (mark !== 'first-page-call') withRecentList(h);
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, { env: h.env, stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    child.stderr.on('data', (chunk) => {
      err += chunk;
      const m = new RegExp(`orvane-trace ${mark} ([\\d.]+)`).exec(err);
      if (m && steps) {
        for (const step of STEPS) {
          const seen = new RegExp(`orvane-trace ${step} ([\\d.]+)`).exec(err);
          if (seen) (steps[step] ??= []).push(Number(seen[1]));
        }
      }
      if (m && closeAfter) {
        closeAfter = false;
        resolve(Number(m[1]));
        try { execFileSync(join(build, 'x11_close_window'), ['Orvane'], { env: h.env }); } catch { child.kill(); }
      } else if (m && closeAfter === undefined) {
        resolve(Number(m[1]));
      }
    });
    child.on('exit', () => {
      rmSync(h.dir, { recursive: true, force: true });
      if (!err.includes(`orvane-trace ${mark}`)) reject(new Error(`no trace from ${binary}: ${err}`));
    });
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// The machine is shared: the load beside each figure says how far to trust it.
const load = () => `load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`;

async function roundTrip() {
  const h = home();
  const port = 4400 + Math.floor(Math.random() * 500);
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: h.env, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) { try { await fetch(`${base}/status`); break; } catch { await new Promise((r) => setTimeout(r, 50)); } }
  const session = await (await fetch(`${base}/session`, { method: 'POST', body: JSON.stringify({ capabilities: { alwaysMatch: {
    'webkitgtk:browserOptions': { binary: join(build, 'orvane'), args: ['--automation'] } } } }) })).json();
  const id = session.value.sessionId;
  const script = `const done = arguments[0];
    (async () => {
      const h = window.webkit.messageHandlers.orvane;
      // The page's clock is coarse, so time batches of 100 calls, one after another.
      const batches = [];
      for (let b = 0; b < 20; b++) {
        const t = performance.now();
        for (let i = 0; i < 100; i++) await h.postMessage(JSON.stringify({ cmd: 'take_pending_open_file', args: {} }));
        batches.push((performance.now() - t) / 100);
      }
      return batches;
    })().then(done);`;
  const result = await (await fetch(`${base}/session/${id}/execute/async`, { method: 'POST', body: JSON.stringify({ script, args: [] }) })).json();
  await fetch(`${base}/session/${id}`, { method: 'DELETE' });
  driver.kill();
  rmSync(h.dir, { recursive: true, force: true });
  return result.value;
}

const ours = [];
const bare = [];
for (let i = 0; i < runs; i++) {
  // Alternate, so both see the same machine state.
  ours.push(await startup(join(build, 'orvane'), true));
  bare.push(await startup(join(build, 'bare_webview')));
}
console.log(`start-up to the page's first script (median of ${runs}): orvane ${median(ours).toFixed(0)} ms, bare WebKitGTK window ${median(bare).toFixed(0)} ms, ratio ${(median(ours) / median(bare)).toFixed(2)} (${load()})`);
const painted = [];
const bareAgain = [];
const barePainted = [];
const steps = {};
for (let i = 0; i < runs; i++) {
  painted.push(await startup(join(build, 'orvane'), true, 'page-start-screen', { steps }));
  bareAgain.push(await startup(join(build, 'bare_webview')));
  barePainted.push(await startup(join(build, 'bare_webview'), undefined, 'first-page-call', { args: ['--painted'] }));
}
console.log(`start-up to the start screen painted with a recent list of five (median of ${runs}): orvane ${median(painted).toFixed(0)} ms, bare WebKitGTK window loading an empty page ${median(bareAgain).toFixed(0)} ms, ratio ${(median(painted) / median(bareAgain)).toFixed(2)}; the bare window to its empty page painted ${median(barePainted).toFixed(0)} ms, ratio ${(median(painted) / median(barePainted)).toFixed(2)} (${load()})`);
console.log(`  on the way (medians): ${STEPS.map((step) => `${step} ${median(steps[step] ?? [NaN]).toFixed(0)} ms`).join(', ')}`);
const trips = await roundTrip();
console.log(`small command round trip (20 batches of 100 calls): median ${(median(trips) * 1000).toFixed(0)} µs per call, slowest batch ${(Math.max(...trips) * 1000).toFixed(0)} µs per call`);
