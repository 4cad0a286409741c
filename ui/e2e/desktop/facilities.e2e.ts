import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { BINARY, DesktopSession, PageError, makeTestHome, type TestHome } from '../helpers/desktop';
import { readBinary, writeBinary } from '../helpers/page-files';
import { installRecordingOpener, recordedOpens } from '../helpers/recording-opener';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const RESOURCE = dirname(BINARY);
const CLOSE_TOOL = join(RESOURCE, 'x11_close_window');

async function linesOf(file: string, count: number): Promise<string[]> {
  for (let i = 0; i < 100 && recordedOpens(file).length < count; i++) await sleep(50);
  return recordedOpens(file);
}

describe('the grants of the real program', () => {
  let home: TestHome;
  let session: DesktopSession;
  let outside: string;
  let opened: string;

  beforeAll(async () => {
    home = makeTestHome();
    opened = installRecordingOpener(home, [
      'x-scheme-handler/http',
      'x-scheme-handler/https',
      'x-scheme-handler/mailto',
      'x-scheme-handler/tel',
      'inode/directory',
    ]);
    outside = mkdtempSync('/tmp/ovo-');
    writeFileSync(join(outside, 'show.ovp'), 'PK outside');
    mkdirSync(join(home.root, 'Shows/Temporada 2'), { recursive: true });
    symlinkSync('/etc', join(home.root, 'etc-link'));
    session = await DesktopSession.start(home);
  });
  afterAll(async () => {
    await session?.quit();
    home?.remove();
    if (outside) rmSync(outside, { recursive: true, force: true });
  });

  it('writes and reads a project file back anywhere below the home folder', async () => {
    for (const path of [
      join(home.root, 'Shows/Temporada 2/Noite de Estreia.ovp'),
      '~/Shows/segunda.ovp',
      join(home.root, '.hidden.ovp'),
    ]) {
      const content = `PK\u0003\u0004 ${path} ♪`;
      expect((await writeBinary(session, path, content)).status).toBe(200);
      expect(await readBinary(session, path)).toMatchObject({ status: 200, text: content });
      await expect(session.invoke('fs:exists', { path })).resolves.toBe(true);
      expect(readFileSync(path.replace(/^~/, home.root), 'utf8')).toBe(content);
    }
    await expect(session.invoke('fs:exists', { path: '~/Shows/nothing.ovp' })).resolves.toBe(false);
    await expect(session.invoke('path:basename', { path: '~/Shows/segunda.ovp' })).resolves.toBe('segunda.ovp');
  });

  it('writes below the home folder only project files, whatever the write command', async () => {
    const originals: Record<string, string> = {
      '.bashrc': '# the operator\'s shell\n',
      '.profile': '# login\n',
      '.ssh/authorized_keys': 'ssh-ed25519 AAAA operator\n',
      'Palco/show.ovp': 'PK project',
      'Palco/notes.txt': 'cue 3 late\n',
    };
    for (const [name, text] of Object.entries(originals)) {
      mkdirSync(dirname(join(home.root, name)), { recursive: true });
      writeFileSync(join(home.root, name), text);
    }
    mkdirSync(join(home.root, '.config/autostart'), { recursive: true });
    // A project's name in a hidden folder is refused too: autostart entries live there.
    const refused = [
      ...Object.keys(originals).filter((name) => name !== 'Palco/show.ovp'),
      '.config/autostart/x.desktop',
      '.config/autostart/cena.ovp',
    ];
    const writes: [string, (path: string) => Promise<unknown>][] = [
      ['file channel', (path) => writeBinary(session, path, 'pwned').then((a) => (a.status === 200 ? null : Promise.reject(new Error(a.text))))],
      ['fs:write_text_file', (path) => session.invoke('fs:write_text_file', { path, text: 'pwned', append: false })],
      ['fs:write_text_file append', (path) => session.invoke('fs:write_text_file', { path, text: 'pwned', append: true })],
      ['fs:mkdir', (path) => session.invoke('fs:mkdir', { path: `${path}.d`, recursive: true })],
      ['fs:create', (path) => session.invoke('fs:create', { path })],
      ['fs:open', (path) => session.invoke('fs:open', { path, options: { write: true, create: true } })],
      ['fs:truncate', (path) => session.invoke('fs:truncate', { path, len: 0 })],
      ['fs:remove', (path) => session.invoke('fs:remove', { path })],
      ['fs:copy_file', (path) => session.invoke('fs:copy_file', { fromPath: join(home.root, 'Palco/show.ovp'), toPath: path })],
      ['fs:rename', (path) => session.invoke('fs:rename', { oldPath: join(home.root, 'Palco/show.ovp'), newPath: path })],
    ];
    for (const [label, write] of writes) {
      for (const name of refused) {
        const failure = await write(join(home.root, name)).then(
          () => null,
          (error: unknown) => String(error instanceof Error ? error.message : error),
        );
        expect(failure, `${label} ${name}`).toMatch(/^forbidden: /);
      }
    }
    for (const [name, text] of Object.entries(originals)) expect(readFileSync(join(home.root, name), 'utf8'), name).toBe(text);
    expect(readdirSync(join(home.root, '.config/autostart'))).toEqual([]);
    for (const name of refused) expect(existsSync(join(home.root, `${name}.d`)), `${name}.d`).toBe(false);
    expect(readdirSync(join(home.root, 'Palco')).sort()).toEqual(['notes.txt', 'show.ovp']);

    // Project files, of either kind and any letter case, are still written.
    for (const name of ['Palco/show.ovp', 'Palco/Estreia.OVE']) {
      expect((await writeBinary(session, join(home.root, name), 'PK new')).status, name).toBe(200);
      expect(readFileSync(join(home.root, name), 'utf8')).toBe('PK new');
    }
  });

  it('refuses to read a file outside the home folder that no dialog picked, and reads nothing', async () => {
    const answer = await readBinary(session, join(outside, 'show.ovp'));
    expect(answer.status).toBe(400);
    expect(answer.text).toMatch(/^forbidden: fs:read_file may not touch/);
    expect(answer.text).not.toContain('PK outside');
    await expect(session.invoke('fs:exists', { path: join(outside, 'show.ovp') })).rejects.toThrow(/^forbidden: /);
    const write = await writeBinary(session, join(outside, 'new.ovp'), 'x');
    expect(write.status).toBe(400);
    expect(existsSync(join(outside, 'new.ovp'))).toBe(false);
  });

  it('keeps text files inside the application directories, even below the home folder', async () => {
    await expect(
      session.invoke('fs:write_text_file', { path: '~/notes.txt', text: 'x', append: false }),
    ).rejects.toThrow(/^forbidden: fs:write_text_file may not touch/);
    await expect(session.invoke('fs:write_text_file', { path: '~/app.log', text: 'x', append: true })).rejects.toThrow(
      /^forbidden: /,
    );
    expect(existsSync(join(home.root, 'notes.txt'))).toBe(false);
    expect(existsSync(join(home.root, 'app.log'))).toBe(false);

    await session.invoke('fs:mkdir', { path: home.dataDir, recursive: true });
    const recent = join(home.dataDir, 'recent-projects.json');
    await session.invoke('fs:write_text_file', { path: recent, text: '[]', append: false });
    await session.invoke('fs:write_text_file', { path: recent, text: '\n', append: true });
    await expect(session.invoke('fs:read_text_file', { path: recent })).resolves.toBe('[]\n');
  });

  it('refuses everything below the web view\u2019s own data folder, though the local-data directory is allowed', async () => {
    const webData = join(home.dataDir, 'EBWebView');
    expect(statSync(webData).isDirectory()).toBe(true);
    // A folder that is there, so that ".." after it is taken at all.
    await session.invoke('fs:mkdir', { path: join(home.dataDir, 'audio-cache'), recursive: true });
    const names = await session.invoke<{ name: string }[]>('fs:read_dir', { path: home.dataDir });
    expect(names.map((e) => e.name)).toContain('EBWebView');
    for (const [cmd, path] of [
      ['fs:read_dir', webData],
      ['fs:exists', join(webData, 'localstorage')],
      ['fs:read_text_file', join(home.dataDir, 'audio-cache/../EBWebView/x')],
      ['fs:write_text_file', join(webData, 'planted')],
      ['fs:size', webData],
    ] as const) {
      await expect(session.invoke(cmd, { path, text: 'x', append: false })).rejects.toThrow(/^forbidden: /);
    }
    expect((await readBinary(session, join(webData, 'x'))).status).toBe(400);
    expect(existsSync(join(webData, 'planted'))).toBe(false);
  });

  it.each([
    ['"~/../../etc/passwd"', '~/../../etc/passwd'],
    ['a symlink in the home folder pointing outside it', '~/etc-link/passwd'],
    ['doubled separators', '~//..//..//etc//passwd'],
    ['".." after a real folder', '~/Shows/../../../etc/passwd'],
    ['percent-encoded dots as names', '~/%2e%2e/%2e%2e/etc/passwd'],
    ['percent-encoded slashes as names', '~/..%2f..%2fetc%2fpasswd'],
  ])('refuses a traversal through %s', async (_, path) => {
    const answer = await readBinary(session, path);
    expect(answer.status).toBe(400);
    expect(answer.text).not.toContain('root:');
    expect(answer.text).toMatch(/^(forbidden|not_found): /);
    // A name with escapes in it is a plain name in the home folder, where a write may go.
    const write = await writeBinary(session, path, 'x');
    if (write.status === 200) expect(readFileSync(join(home.root, path.slice(2)), 'utf8')).toBe('x');
    else expect(write.text).toMatch(/^(forbidden|not_found): /);
    expect(readFileSync('/etc/passwd', 'utf8')).not.toBe('x');
  });

  it('answers no request for a file on a scheme of its own besides the page\'s', async () => {
    const answer = await session.evaluate<string>(`fetch('ipc://localhost/fs:read_file?args=' +
        encodeURIComponent(JSON.stringify({ path: '~/Shows/segunda.ovp' })), { method: 'POST' })
      .then((r) => 'answered ' + r.status, () => 'refused')`);
    expect(answer).toBe('refused');
    expect(await session.evaluate('Object.keys(window.__ORVANE_SHELL__)')).toEqual(['version']);
  });

  it('reads the example project from the resource folder, and nothing beside it through ".."', async () => {
    const apito = join(RESOURCE, 'example-project/Apito.mp3');
    expect((await readBinary(session, apito)).size).toBe(statSync(apito).size);
    const resource = await session.invoke<string>('path:resolve_directory', { directory: 'resource' });
    expect(resource).toBe(RESOURCE);
    expect((await readBinary(session, `${resource}/example-project/../../CMakeLists.txt`)).status).toBe(400);
    expect((await writeBinary(session, apito, 'x')).status).toBe(400);
  });

  it('opens web, mail and phone addresses with the default program and refuses every other scheme', async () => {
    for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'ftp://example.com/', 'smb://host/share', 'orvane://app/']) {
      await expect(session.invoke('opener:open_url', { url })).rejects.toThrow(/^forbidden: opener:open_url may not open/);
    }
    await session.invoke('opener:open_url', { url: 'https://orvane.example/ajuda?x=1' });
    await session.invoke('opener:open_url', { url: 'mailto:palco@orvane.example' });
    expect(await linesOf(opened, 2)).toEqual(['https://orvane.example/ajuda?x=1', 'mailto:palco@orvane.example']);
  });

  it('opens the audio cache folder but not a folder in the home folder, and reveals a file by its folder', async () => {
    const cacheDir = join(home.dataDir, 'audio-cache');
    await session.invoke('fs:mkdir', { path: cacheDir, recursive: true });
    await expect(session.invoke('opener:open_path', { path: join(home.root, 'Shows') })).rejects.toThrow(/^forbidden: /);
    await session.invoke('opener:open_path', { path: cacheDir });
    // No session bus here: the file manager cannot be asked, so the containing folder opens.
    const started = Date.now();
    await session.invoke('opener:reveal_item_in_dir', { path: join(home.root, 'Shows/segunda.ovp') });
    expect(Date.now() - started).toBeLessThan(2000);
    const lines = (await linesOf(opened, 4)).slice(2).map((l) => l.replace(/^file:\/\//, '').replace(/%20/g, ' '));
    expect(lines).toEqual([cacheDir, join(home.root, 'Shows')]);
  });

  it.each([
    ['dialog:open', { title: 'Abrir projeto', filters: [{ name: 'orvane', extensions: ['ovp', 'ove'] }] }],
    ['dialog:save', { title: 'Salvar projeto', defaultPath: 'Estreia.ovp', filters: [{ name: 'Projeto do orvane', extensions: ['ovp'] }] }],
  ])('shows the system file chooser for %s and answers null when the operator closes it', async (cmd, args) => {
    const answer = session.invoke(cmd, args);
    let closed = false;
    for (let i = 0; i < 100 && !closed; i++) {
      try {
        execFileSync(CLOSE_TOOL, [args.title], { env: home.env, stdio: 'ignore' });
        closed = true;
      } catch {
        await sleep(100);
      }
    }
    expect(closed).toBe(true);
    await expect(answer).resolves.toBeNull();
  });

  it('refuses a command that changes the window, and answers its queries', async () => {
    for (const cmd of ['window:set_size', 'window:close', 'window:hide', 'window:set_position', 'window:set_fullscreen', 'webview:print']) {
      await expect(session.invoke(cmd, { label: 'main', width: 10, height: 10 })).rejects.toThrow(
        new PageError(`forbidden: the command ${cmd} is not granted to the page`),
      );
    }
    const rect = await session.command<{ width: number; height: number }>('GET', '/window/rect');
    expect(rect.width).toBeGreaterThanOrEqual(500);
    await expect(session.invoke('window:title')).resolves.toBe('Orvane');
    await expect(session.invoke('window:get_all_windows')).resolves.toEqual(['main']);
    await expect(session.invoke('window:is_maximized')).resolves.toBe(false);
    await expect(session.invoke('window:is_visible')).resolves.toBe(true);
    const size = await session.invoke<{ width: number; height: number }>('window:inner_size');
    expect(size.width).toBeGreaterThan(0);
    await expect(session.invoke('app:version')).resolves.toBe('0.10.0');
    await expect(session.invoke('app:name')).resolves.toBe('Orvane');
    // Updates go only through the program's own commands.
    await expect(session.invoke('updater:check')).rejects.toThrow(/^forbidden: /);
  });
});
