// What the controller's benchmarks share: a private home, the real program driven through
// WebKitWebDriver, its GTK save dialog answered by keyboard, and generated audio fixtures.
// Run the scripts under a display after `make build`, e.g.
//   scripts/with-display node ui/bench/import-fifty.mjs
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
export const binary = process.env.ORVANE_BINARY ?? join(root, 'build/orvane');
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function makeHome() {
  const home = mkdtempSync('/tmp/ovb-');
  mkdirSync(join(home, 'run'));
  chmodSync(join(home, 'run'), 0o700);
  mkdirSync(join(home, 'Shows'));
  const env = {
    ...process.env, HOME: home, XDG_RUNTIME_DIR: join(home, 'run'), XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CONFIG_HOME: join(home, '.config'), XDG_CACHE_HOME: join(home, '.cache'), NO_AT_BRIDGE: '1',
    MESA_SHADER_CACHE_DISABLE: 'true', GSETTINGS_BACKEND: 'memory',
  };
  return { root: home, env, remove: () => rmSync(home, { recursive: true, force: true }) };
}

async function freePort() {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.listen(0, '127.0.0.1', () => {
      const p = probe.address().port;
      probe.close(() => resolve(p));
    });
  });
}

/** The real program with `args`, under WebDriver. */
export async function startProgram(home, args = []) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: home.env, stdio: ['ignore', 'ignore', process.env.BENCH_STDERR ? 'inherit' : 'ignore'] });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try { await fetch(`${base}/status`); break; } catch { await sleep(50); }
  }
  const command = async (method, path, body) => {
    const r = await fetch(`${base}${path}`, { method, body: body === undefined ? undefined : JSON.stringify(body) });
    const json = await r.json();
    if (!r.ok) throw new Error(`${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  };
  const { sessionId } = await command('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } } },
  });
  const session = `/session/${sessionId}`;
  const program = {
    driverPid: driver.pid,
    command: (method, path, body) => command(method, `${session}${path}`, body),
    /** Runs a function body in the page. */
    execute: (script, ...scriptArgs) => command('POST', `${session}/execute/sync`, { script, args: scriptArgs }),
    /** Awaits an async expression in the page. */
    evaluate: async (expression) => {
      const r = await command('POST', `${session}/execute/async`, {
        script: `const done = arguments[arguments.length - 1];
          Promise.resolve().then(async () => (${expression})).then((value) => done({ value }), (e) => done({ error: String(e && e.message || e) }));`,
        args: [],
      });
      if (r.error !== undefined) throw new Error(r.error);
      return r.value;
    },
    async waitFor(condition, timeoutMs = 600_000) {
      const deadline = Date.now() + timeoutMs;
      while (Date.now() < deadline) {
        if (await program.execute(`return !!(${condition});`).catch(() => false)) return;
        await sleep(20);
      }
      throw new Error(`timed out waiting for ${condition}`);
    },
    /** Types a key through WebDriver's actions, as the keyboard would. */
    async press(key) {
      await program.command('POST', '/actions', {
        actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
      });
    },
    /** Picks files in the library's import input. */
    async pickAudio(paths) {
      const found = await program.command('POST', '/element', { using: 'css selector', value: '.library-panel input[type="file"]' });
      await program.command('POST', `/element/${Object.values(found)[0]}/value`, { text: paths.join('\n') });
    },
    async quit() {
      await fetch(`${base}${session}`, { method: 'DELETE' }).catch(() => {});
      driver.kill('SIGKILL');
      await sleep(200);
    },
  };
  await program.waitFor(`document.querySelector('.recent-projects-screen, .topbar')`, 30_000);
  return program;
}

/** Answers the shell's GTK save dialog with `path`. */
export async function answerSaveDialog(home, path) {
  let window = '';
  for (let i = 0; i < 200 && !window; i++) {
    try {
      window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Salvar$'], { env: home.env }).toString().trim().split('\n')[0];
    } catch {
      await sleep(50);
    }
  }
  if (!window) throw new Error('no save dialog came up');
  execFileSync('xdotool', ['windowfocus', '--sync', window, 'key', '--clearmodifiers', 'ctrl+a'], { env: home.env });
  execFileSync('xdotool', ['type', '--delay', '2', path], { env: home.env });
  execFileSync('xdotool', ['key', '--window', window, 'Return'], { env: home.env });
}

/** Creates a project named `name` at Shows/<name>.ovp through the start screen. */
export async function createProject(program, home, name) {
  await program.waitFor(`document.querySelector('.recent-projects-actions .btn.primary')`);
  await program.execute(`document.querySelector('.recent-projects-actions .btn.primary').click()`);
  await program.waitFor(`document.getElementById('newProjectNameInput')`);
  await program.execute(`const i = document.getElementById('newProjectNameInput'); i.value = arguments[0];
    i.dispatchEvent(new Event('input', { bubbles: true }));
    document.querySelector('.modal-actions .ov-btn-primary').click();`, name);
  const path = join(home.root, 'Shows', `${name}.ovp`);
  await answerSaveDialog(home, path);
  await program.waitFor(`document.querySelector('.topbar') && !document.getElementById('newProjectNameInput')`);
  for (let i = 0; i < 200 && !existsSync(path); i++) await sleep(50);
  return path;
}

/**
 * Fifty audio files of about 300 MB in all, made once and kept between runs: 25 WAV of 62 s
 * (44.1 kHz stereo, about 11 MB each) and 25 MP3 of 60 s (192 kbit/s).
 */
export function fiftyFiles(dir = '/tmp/orvane-bench-audio') {
  mkdirSync(dir, { recursive: true });
  const files = [];
  for (let i = 0; i < 25; i++) {
    for (const [ext, seconds, extra] of [['wav', 62, []], ['mp3', 60, ['-b:a', '192k']]]) {
      const path = join(dir, `Faixa ${String(files.length + 1).padStart(2, '0')}.${ext}`);
      if (!existsSync(path)) {
        execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'lavfi', '-i', `sine=frequency=${220 + 7 * i}:duration=${seconds}:sample_rate=44100`,
          '-f', 'lavfi', '-i', `anoisesrc=d=${seconds}:c=pink:a=0.05:r=44100`, '-filter_complex', 'amerge=inputs=2', '-ac', '2', ...extra, path]);
      }
      files.push(path);
    }
  }
  const megabytes = files.reduce((sum, path) => sum + statSync(path).size, 0) / (1 << 20);
  return { files, megabytes };
}
