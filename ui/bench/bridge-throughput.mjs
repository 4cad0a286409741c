// Throughput of whole files through the shell's binary endpoint (200 MB written, then
// read back), side by side with `cat` of the same file on the same disk. Run under a
// display after `make build`:
//   scripts/with-display node ui/bench/bridge-throughput.mjs
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const binary = process.env.ORVANE_BINARY ?? join(root, 'build/orvane');
const megabytes = Number(process.env.MEGABYTES ?? 200);
const runs = Number(process.env.RUNS ?? 3);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const home = mkdtempSync('/tmp/ovb-');
mkdirSync(join(home, 'run'));
chmodSync(join(home, 'run'), 0o700);
const env = {
  ...process.env, HOME: home, XDG_RUNTIME_DIR: join(home, 'run'), XDG_DATA_HOME: join(home, '.local/share'),
  XDG_CONFIG_HOME: join(home, '.config'), XDG_CACHE_HOME: join(home, '.cache'), NO_AT_BRIDGE: '1',
  MESA_SHADER_CACHE_DISABLE: 'true',
};

const port = await new Promise((resolve) => {
  const probe = createServer();
  probe.listen(0, '127.0.0.1', () => {
    const p = probe.address().port;
    probe.close(() => resolve(p));
  });
});
const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
const base = `http://127.0.0.1:${port}`;
for (let i = 0; i < 100; i++) {
  try { await fetch(`${base}/status`); break; } catch { await sleep(50); }
}

async function command(method, path, body) {
  const r = await fetch(`${base}${path}`, { method, body: body === undefined ? undefined : JSON.stringify(body) });
  const json = await r.json();
  if (!r.ok) throw new Error(`${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}

try {
  const { sessionId } = await command('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
  });
  const run = (script) => command('POST', `/session/${sessionId}/execute/async`, { script, args: [] });
  const target = join(home, 'bench.bin');
  const figures = { write: [], read: [] };

  await run(`const done = arguments[0];
    const bytes = new Uint8Array(${megabytes} << 20);
    for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
    window.__bench = bytes;
    done(true);`);
  for (let i = 0; i < runs; i++) {
    const result = await run(`const done = arguments[0];
      (async () => {
        const url = (cmd) => window.__ORVANE_SHELL__.ipc + '/' + cmd + '?args=' + encodeURIComponent(JSON.stringify({ path: ${JSON.stringify(target)} }));
        let t = performance.now();
        const w = await fetch(url('fs:write_file'), { method: 'POST', body: window.__bench });
        const write = performance.now() - t;
        t = performance.now();
        const r = await fetch(url('fs:read_file'), { method: 'POST' });
        const back = new Uint8Array(await r.arrayBuffer());
        const read = performance.now() - t;
        done({ write, read, ok: w.ok && r.ok && back.length === window.__bench.length && back[12345] === window.__bench[12345] });
      })();`);
    if (!result.ok) throw new Error('the bridge did not give the bytes back');
    figures.write.push(result.write);
    figures.read.push(result.read);
  }
  await fetch(`${base}/session/${sessionId}`, { method: 'DELETE' }).catch(() => {});

  const size = statSync(target).size;
  const timed = (args) => {
    const t = process.hrtime.bigint();
    execFileSync('sh', ['-c', args]);
    return Number(process.hrtime.bigint() - t) / 1e6;
  };
  const copy = join(home, 'copy.bin');
  const cat = { write: [], writeSynced: [], read: [] };
  for (let i = 0; i < runs; i++) {
    cat.write.push(timed(`cat '${target}' > '${copy}'`));
    rmSync(copy);
    cat.writeSynced.push(timed(`cat '${target}' > '${copy}' && sync '${copy}'`));
    rmSync(copy);
    cat.read.push(timed(`cat '${target}' > /dev/null`));
  }

  const best = (xs) => Math.min(...xs);
  const rate = (ms) => `${((size / (1 << 20)) / (ms / 1000)).toFixed(0).padStart(5)} MB/s`;
  console.log(`file: ${(size / (1 << 20)).toFixed(0)} MB on the same disk, best of ${runs}`);
  console.log(`bridge write (fsync + rename): ${rate(best(figures.write))}  (${best(figures.write).toFixed(0)} ms)`);
  console.log(`cat write:                     ${rate(best(cat.write))}  (${best(cat.write).toFixed(0)} ms)`);
  console.log(`cat write + sync:              ${rate(best(cat.writeSynced))}  (${best(cat.writeSynced).toFixed(0)} ms)`);
  console.log(`bridge read:                   ${rate(best(figures.read))}  (${best(figures.read).toFixed(0)} ms)`);
  console.log(`cat read (page cache):         ${rate(best(cat.read))}  (${best(cat.read).toFixed(0)} ms)`);
} finally {
  driver.kill('SIGKILL');
  await sleep(200);
  rmSync(home, { recursive: true, force: true });
}
