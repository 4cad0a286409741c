import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { createServer, type Server } from 'node:http';
import { existsSync, mkdirSync, symlinkSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { BINARY, DesktopSession, PageError, launch, makeTestHome, waitForExit, type TestHome } from '../helpers/desktop';
import { programOf } from './desktop-processes';
import { logEntries, writeProject } from '../helpers/program-files';
import { controls, failedOpens, handedOver, pageUp, until } from './screens';

const CLOSE_TOOL = join(BINARY, '..', 'x11_close_window');
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * The launch file the page took and opened, or '' when it had none. The test homes hold no
 * such files, so each open fails and the program's log names the path it tried.
 */
async function takenPending(session: DesktopSession, home: TestHome, expected: string): Promise<string> {
  if (expected) return (await handedOver(session, home, 1))[0];
  await pageUp(session);
  await sleep(500);
  return failedOpens(home)[0] ?? '';
}

function socketOf(home: TestHome): string {
  return join(home.env.XDG_RUNTIME_DIR!, 'com.quillmere.orvane-sic.sock');
}

describe('the window and its page', () => {
  let home: TestHome;
  let session: DesktopSession;
  let foreign: Server;
  let foreignHits = 0;
  let foreignPort = 0;

  beforeAll(async () => {
    home = makeTestHome();
    foreign = createServer((_, res) => {
      foreignHits++;
      res.setHeader('Access-Control-Allow-Origin', '*');
      res.end('hello');
    });
    await new Promise<void>((r) => foreign.listen(0, '127.0.0.1', () => r()));
    foreignPort = (foreign.address() as { port: number }).port;
    session = await DesktopSession.start(home);
  });
  afterAll(async () => {
    await session?.quit();
    foreign?.close();
    home?.remove();
  });

  it('opens one window "Orvane" of 1280 × 800 that cannot be made smaller than 500 × 400', async () => {
    expect(await session.command('GET', '/title')).toBe('Orvane');
    const rect = await session.command<{ width: number; height: number }>('GET', '/window/rect');
    expect([rect.width, rect.height]).toEqual([1280, 800]);
    await session.command('POST', '/window/rect', { width: 300, height: 200 });
    await sleep(300);
    const small = await session.command<{ width: number; height: number }>('GET', '/window/rect');
    expect(small.width).toBeGreaterThanOrEqual(500);
    expect(small.height).toBeGreaterThanOrEqual(400);
    await session.command('POST', '/window/rect', { width: 1600, height: 1000 });
    await sleep(300);
    const large = await session.command<{ width: number; height: number }>('GET', '/window/rect');
    expect([large.width, large.height]).toEqual([1600, 1000]);
    const handles = await session.command<string[]>('GET', '/window/handles');
    expect(handles).toHaveLength(1);
  });

  it('renders the page from the embedded assets under the fixed origin', async () => {
    expect(await session.command('GET', '/url')).toBe('orvane://app/index.html');
    // The desktop starts on its recent-projects screen, styled by the page's own sheet.
    await session.waitFor(controls.startScreen);
    expect(await session.execute('return getComputedStyle(document.body).backgroundColor')).toBe('rgb(14, 20, 23)');
    // Local storage is there and keyed by that origin.
    expect(await session.execute('localStorage.setItem("probe", "1"); return localStorage.getItem("probe")')).toBe('1');
  });

  it('refuses an inline script and a request to another origin, as policy violations', async () => {
    await session.execute(`window.__violations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.effectiveDirective));`);
    const inline = await session.evaluate<boolean>(`new Promise((resolve) => {
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true';
      document.head.appendChild(s);
      setTimeout(() => resolve(window.__inlineRan === true), 100);
    })`);
    expect(inline).toBe(false);
    const fetched = await session.evaluate<string>(
      `fetch('http://127.0.0.1:${foreignPort}/').then(() => 'loaded', () => 'refused')`,
    );
    expect(fetched).toBe('refused');
    expect(foreignHits).toBe(0);
    await session.waitFor('window.__violations.length >= 2');
    expect(await session.execute('return window.__violations')).toEqual(['script-src-elem', 'connect-src']);
    // Its own assets, data addresses and object addresses still load.
    expect(await session.evaluate<number>(`fetch('/index.html').then((r) => r.status)`)).toBe(200);
    const images = await session.evaluate<boolean[]>(`(async () => {
      const gif = 'R0lGODlhAQABAAAAACw=';
      const bytes = Uint8Array.from(atob(gif), (c) => c.charCodeAt(0));
      const load = (src) => new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve(true);
        img.onerror = () => resolve(false);
        img.src = src;
      });
      return [await load('data:image/gif;base64,' + gif),
              await load(URL.createObjectURL(new Blob([bytes], { type: 'image/gif' })))];
    })()`);
    expect(images).toEqual([true, true]);
  });

  it('does not zoom the page on Control with plus or minus', async () => {
    const before = await session.execute<number[]>('return [window.devicePixelRatio, window.innerWidth]');
    const CONTROL = '\uE009';
    for (const key of ['+', '=', '-', '+']) {
      await session.command('POST', '/actions', {
        actions: [{ type: 'key', id: 'keyboard', actions: [
          { type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: key },
          { type: 'keyUp', value: key }, { type: 'keyUp', value: CONTROL }] }],
      });
    }
    await sleep(200);
    expect(await session.execute<number[]>('return [window.devicePixelRatio, window.innerWidth]')).toEqual(before);
  });

  it('answers a message nested too deep or too large with a clear error, and goes on answering', async () => {
    const answers = await session.evaluate<string[]>(`(async () => {
      const post = (text) => window.webkit.messageHandlers.orvane.postMessage(text);
      const deep = '{"cmd":"path:resolve_directory","args":{"a":' + '['.repeat(100000) + ']'.repeat(100000) + '}}';
      const large = JSON.stringify({ cmd: 'path:resolve_directory', args: { t: 'a'.repeat(33 << 20) } });
      return [await post(deep), await post(large), await post(JSON.stringify({ cmd: 'path:resolve_directory', args: { directory: 'home' } }))];
    })()`);
    expect(answers.slice(0, 2)).toEqual([
      JSON.stringify({ err: 'invalid_request: the message nests deeper than 128 levels' }),
      JSON.stringify({ err: 'invalid_request: the message is larger than 32 MB' }),
    ]);
    expect(JSON.parse(answers[2])).toHaveProperty('ok');
  });

  it('keeps the page on its own origin when something tries to navigate away', async () => {
    await session.execute(`location.href = 'http://127.0.0.1:${foreignPort}/'`);
    await sleep(500);
    expect(await session.command('GET', '/url')).toBe('orvane://app/index.html');
    expect(foreignHits).toBe(0);
  });
});

describe('the command table', () => {
  let home: TestHome;
  let session: DesktopSession;

  beforeAll(async () => {
    home = makeTestHome();
    session = await DesktopSession.start(home, ['a.txt', 'B.OVP', 'c.ove']);
  });
  afterAll(async () => {
    await session?.quit();
    home?.remove();
  });

  it('hands the first project file of the command line to the page once', async () => {
    expect(await takenPending(session, home, 'B.OVP')).toBe('B.OVP');
    await expect(session.invoke('take_pending_open_file')).resolves.toBeNull();
  });

  it.each([['TAKE_PENDING_OPEN_FILE'], ['take_pending_open_file '], ['no_such_command']])(
    'rejects %j as not found',
    async (name) => {
      await expect(session.invoke(name)).rejects.toThrow(/not found/);
    },
  );

  it('answers the update commands as a build without update settings does', async () => {
    await expect(session.invoke('updates_check')).rejects.toThrow(new PageError('not_configured'));
    await expect(session.invoke('updates_install_support')).resolves.toBe('manual');
    await expect(session.invoke('updates_install')).rejects.toThrow(new PageError('no_update'));
    await expect(session.invoke('updates_download')).rejects.toThrow(/onProgress/);
    await expect(session.invoke('updates_download', { onProgress: { __channel: 1 } })).rejects.toThrow(
      new PageError('no_update'),
    );
  });

  it('answers quick commands at once while update checks run on their tasks', async () => {
    const results = await session.evaluate<string[]>(`(async () => {
      const call = (cmd) => window.webkit.messageHandlers.orvane.postMessage(JSON.stringify({ cmd, args: {} }));
      const replies = await Promise.all([call('updates_check'), call('updates_check'), call('updates_install_support'), call('take_pending_open_file')]);
      return replies;
    })()`);
    expect(results.map((r) => JSON.parse(r))).toEqual([
      { err: 'not_configured' },
      { err: 'not_configured' },
      { ok: 'manual' },
      { ok: null },
    ]);
  });
});

describe('the command-line scan', () => {
  const homes: TestHome[] = [];
  afterEach(() => homes.splice(0).forEach((h) => h.remove()));

  it.each([
    { args: [], expected: '' },
    { args: ['.ovp'], expected: '.ovp' },
    { args: ['missing/Show Night.Ove', 'b.ovp'], expected: 'missing/Show Night.Ove' },
    { args: ['show.ovp.bak', 'ovp', 'x.ov'], expected: '' },
  ])('holds $expected for $args', async ({ args, expected }) => {
    const home = makeTestHome();
    homes.push(home);
    const session = await DesktopSession.start(home, args);
    try {
      expect(await takenPending(session, home, expected)).toBe(expected);
    } finally {
      await session.quit();
    }
  });

  it("skips the program's own path even when it ends in .ovp", async () => {
    const home = makeTestHome();
    homes.push(home);
    const disguised = join(home.root, 'orvane.ovp');
    symlinkSync(BINARY, disguised);
    const session = await DesktopSession.start(home, [], disguised);
    try {
      expect(await takenPending(session, home, '')).toBe('');
    } finally {
      await session.quit();
    }
  });
});

describe('later launches', () => {
  let home: TestHome;
  let session: DesktopSession;

  beforeAll(async () => {
    home = makeTestHome();
    session = await DesktopSession.start(home);
    expect(await takenPending(session, home, '')).toBe('');
  });
  afterAll(async () => {
    await session?.quit();
    home?.remove();
  });

  it('hand over their first project file, exit 0 before any window, and arrive in order', async () => {
    const first = launch(home, ['x.txt', 'Two.OVE', 'three.ovp']);
    expect(await waitForExit(first)).toEqual({ code: 0, signal: null });
    const second = launch(home, ['relative/dir/second.ovp']);
    expect(await waitForExit(second)).toEqual({ code: 0, signal: null });
    // Made absolute in the launch's own working folder.
    const here = process.cwd();
    expect(await handedOver(session, home, 2)).toEqual([join(here, 'Two.OVE'), join(here, 'relative/dir/second.ovp')]);
    // The slot keeps the newer path until the next take.
    await expect(session.invoke('take_pending_open_file')).resolves.toBe(join(here, 'relative/dir/second.ovp'));
    await expect(session.invoke('take_pending_open_file')).resolves.toBeNull();
  });

  it('without a project file change nothing and still exit 0', async () => {
    const plain = launch(home, ['notes.txt']);
    expect(await waitForExit(plain)).toEqual({ code: 0, signal: null });
    await sleep(200);
    expect(failedOpens(home)).toHaveLength(2);
    await expect(session.invoke('take_pending_open_file')).resolves.toBeNull();
  });

  it('with "|" in an argument hand it over whole', async () => {
    const piped = launch(home, ['a|b.ovp']);
    expect(await waitForExit(piped)).toEqual({ code: 0, signal: null });
    expect((await handedOver(session, home, 3)).at(-1)).toBe(join(process.cwd(), 'a|b.ovp'));
  });

  it('open the project a relative path names in their own working folder, "|" in its name or not', async () => {
    const elsewhere = join(home.root, 'Palco', 'Ensaios');
    mkdirSync(elsewhere, { recursive: true });
    const named = (name: string) => logEntries(home).filter((e) => e.message === 'Projeto carregado').map((e) => e.context?.name);
    for (const [name, cwd, relative] of [
      ['Ato 1 | Cena 2', home.root, 'Ato 1 | Cena 2.ovp'],
      ['Geral', elsewhere, '../../Geral.ovp'],
    ] as const) {
      writeProject(home, name, []);
      const later = launch(home, [relative], {}, cwd);
      expect(await waitForExit(later)).toEqual({ code: 0, signal: null });
      await until(async () => {
        await session.execute(`${controls.modalConfirm}?.click()`);
        return named(name);
      }, (names) => names.includes(name));
    }
  });
});

describe('a hand-over before the page listens', () => {
  it("is answered by the page's first take", async () => {
    const home = makeTestHome();
    try {
      const starting = DesktopSession.start(home);
      for (let i = 0; i < 400 && !existsSync(socketOf(home)); i++) await sleep(5);
      const early = launch(home, ['early.ovp']);
      expect(await waitForExit(early)).toEqual({ code: 0, signal: null });
      const session = await starting;
      try {
        expect(await takenPending(session, home, 'early.ovp')).toBe(join(process.cwd(), 'early.ovp'));
      } finally {
        await session.quit();
      }
    } finally {
      home.remove();
    }
  });
});

describe('single instance', () => {
  it('leaves exactly one of twenty simultaneous launches running; closing it exits 0', async () => {
    const home = makeTestHome();
    try {
      const launches = Array.from({ length: 20 }, (_, i) => launch(home, [`show-${i}.ovp`]));
      const ended: number[] = [];
      launches.forEach((l, i) => void l.exited.then(() => ended.push(i)));
      for (let i = 0; i < 300 && ended.length < 19; i++) await sleep(50);
      await sleep(500);
      expect(ended).toHaveLength(19);
      for (const i of ended) expect(await launches[i].exited).toEqual({ code: 0, signal: null });
      const survivor = launches.find((_, i) => !ended.includes(i))!;
      // Close it the way the window manager's close button does.
      for (let i = 0; i < 100; i++) {
        try {
          execFileSync(CLOSE_TOOL, ['Orvane'], { env: home.env });
          break;
        } catch {
          await sleep(100);
        }
      }
      expect(await waitForExit(survivor)).toEqual({ code: 0, signal: null });
    } finally {
      home.remove();
    }
  });
});

describe('closing the window', () => {
  it('waits for the page to finish, but never longer than 3 seconds', async () => {
    const home = makeTestHome();
    const session = await DesktopSession.start(home);
    try {
      // A page whose last write never finishes (held, so it is not collected).
      await session.execute(
        `Object.defineProperty(window, '__orvaneBeforeClose', {
          configurable: true, value: () => (window.__stuckWrite = new Promise(() => {})) })`,
      );
      expect(programOf(home)).not.toBeNull();
      const asked = Date.now();
      execFileSync(CLOSE_TOOL, ['Orvane'], { env: home.env });
      await sleep(1500);
      expect(programOf(home)).not.toBeNull();
      for (let i = 0; i < 200 && programOf(home); i++) await sleep(25);
      const waited = Date.now() - asked;
      expect(programOf(home)).toBeNull();
      expect(waited).toBeGreaterThan(2800);
      expect(waited).toBeLessThan(4500);
    } finally {
      await session.quit();
      home.remove();
    }
  });
});
