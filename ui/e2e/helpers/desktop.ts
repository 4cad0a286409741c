import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, closeSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync } from 'node:fs';
import { freePort } from './free-port';
import { join } from 'node:path';

// Drives the real program through WebKitWebDriver. Every test home is a fresh set of
// per-user directories, so runs never share a single-instance claim or stored data.

export const BINARY = process.env.ORVANE_BINARY ?? join(__dirname, '../../../build/orvane');

export interface TestHome {
  root: string;
  env: NodeJS.ProcessEnv;
  dataDir: string;
  remove(): void;
}

export function makeTestHome(): TestHome {
  // Short, because the receiver's socket path must fit in a Unix socket address.
  const root = mkdtempSync('/tmp/ovh-');
  const runtime = join(root, 'run');
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: root,
    XDG_RUNTIME_DIR: runtime,
    XDG_DATA_HOME: join(root, '.local/share'),
    XDG_CONFIG_HOME: join(root, '.config'),
    XDG_CACHE_HOME: join(root, '.cache'),
    NO_AT_BRIDGE: '1',
    MESA_SHADER_CACHE_DISABLE: 'true',
    // Settings live in memory: a test home has no settings daemon to talk to.
    GSETTINGS_BACKEND: 'memory',
  };
  // The session's sound server (scripts/with-display) is for the program only, never for
  // tools a test runs against a server of its own in the home.
  delete env.PULSE_SERVER;
  return {
    root,
    env,
    dataDir: join(root, '.local/share/com.quillmere.orvane'),
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * The program's environment: the test home's, on the session's bus and sound server
 * (scripts/with-display), unless the test started a sound server in the home itself.
 */
export function programEnv(home: TestHome, extra: NodeJS.ProcessEnv = {}): NodeJS.ProcessEnv {
  const ownPulse = join(home.env.XDG_RUNTIME_DIR ?? '', 'pulse', 'native');
  const env = { ...home.env, ...extra };
  if (existsSync(ownPulse)) env.PULSE_SERVER = `unix:${ownPulse}`;
  // A server the test named itself (even one not there yet) is kept.
  else if (!home.env.PULSE_SERVER && process.env.PULSE_SERVER) env.PULSE_SERVER = process.env.PULSE_SERVER;
  return env;
}

export class DesktopSession {
  private constructor(
    private readonly driver: ChildProcess,
    private readonly base: string,
    readonly id: string,
  ) {}

  /** Starts WebKitWebDriver and, through it, the program with `--automation` and `args`. */
  static async start(home: TestHome, args: string[] = [], binary = BINARY): Promise<DesktopSession> {
    const port = await freePort();
    // The driver's and the program's own messages (the web view's, the sound library's) go
    // to a file of the home, shown only when the program cannot be started.
    const logPath = join(home.root, 'program-stderr.log');
    const log = openSync(logPath, 'a');
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: programEnv(home), stdio: ['ignore', 'ignore', log] });
    closeSync(log);
    const base = `http://127.0.0.1:${port}`;
    for (let i = 0; i < 100; i++) {
      try {
        await fetch(`${base}/status`);
        break;
      } catch {
        await sleep(50);
      }
    }
    const response = await fetch(`${base}/session`, {
      method: 'POST',
      body: JSON.stringify({
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } } },
      }),
    });
    const body = (await response.json()) as { value: { sessionId?: string; message?: string } };
    if (!body.value.sessionId) {
      driver.kill();
      const said = existsSync(logPath) ? readFileSync(logPath, 'utf8').slice(-4000) : '';
      throw new Error(`no session: ${body.value.message}${said ? `\n${said}` : ''}`);
    }
    const session = new DesktopSession(driver, base, body.value.sessionId);
    await session.waitFor('document.readyState === "complete"');
    return session;
  }

  async command<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = (await response.json()) as { value: T & { error?: string; message?: string } };
    if (!response.ok) throw new Error(`${method} ${path}: ${json.value?.error} ${json.value?.message}`);
    return json.value;
  }

  /** Runs a function body in the page; `args` are its arguments. */
  execute<T = unknown>(script: string, ...args: unknown[]): Promise<T> {
    return this.command<T>('POST', '/execute/sync', { script, args });
  }

  /** Runs an async expression in the page and answers its value (errors as {error}). */
  evaluate<T = unknown>(expression: string): Promise<T> {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(async () => (${expression})).then(
        (value) => done({ value }),
        (error) => done({ error: typeof error === 'string' ? error : String(error && error.message || error) }));`;
    return this.command('POST', '/execute/async', { script, args: [] }).then((r) => {
      const result = r as { value?: T; error?: string };
      if (result.error !== undefined) throw new PageError(result.error);
      return result.value as T;
    });
  }

  /** Calls a bridge command from the page; rejects with PageError(code) when it fails. */
  invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    return this.evaluate<T>(`(async () => {
      const reply = JSON.parse(await window.webkit.messageHandlers.orvane.postMessage(
        JSON.stringify({ cmd: ${JSON.stringify(command)}, args: ${JSON.stringify(args)} })));
      if ('ok' in reply) return reply.ok;
      throw reply.err;
    })()`);
  }

  async waitFor(condition: string, timeoutMs = 15_000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      if (await this.execute<boolean>(`return !!(${condition});`).catch(() => false)) return;
      await sleep(50);
    }
    throw new Error(`timed out waiting for ${condition}`);
  }

  async quit(): Promise<void> {
    await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE' }).catch(() => {});
    this.driver.kill();
  }
}

export class PageError extends Error {}

export interface Launch {
  process: ChildProcess;
  exited: Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
  stderr: () => string;
}

/** Starts the program directly (no automation), as a file manager would. */
export function launch(home: TestHome, args: string[], extraEnv: NodeJS.ProcessEnv = {}, cwd?: string): Launch {
  const child = spawn(BINARY, args, { env: programEnv(home, extraEnv), cwd, stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  child.stderr!.on('data', (chunk) => (err += chunk));
  const exited = new Promise<{ code: number | null; signal: NodeJS.Signals | null }>((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal })),
  );
  return { process: child, exited, stderr: () => err };
}

export async function waitForExit(l: Launch, timeoutMs = 10_000) {
  return Promise.race([
    l.exited,
    sleep(timeoutMs).then(() => {
      throw new Error('the program did not exit');
    }),
  ]);
}
