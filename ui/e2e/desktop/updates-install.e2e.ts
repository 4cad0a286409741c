import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { BINARY, DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';
import { $, click, controls, createProject, fill, menuEntry, pageUp, text } from './screens';

// The real program, built recording the AppImage kind, finds a release on a loopback
// HTTPS server (a test CA made here, trusted only by the program), downloads it with
// progress through the help panel's updates section and installs it over the file that
// APPIMAGE names. The releases are signed here by the real minisign tool.

const BUILD = dirname(BINARY);
const TEST_PROGRAM = join(BUILD, 'orvane-appimage-test');
const TOOLS = join(__dirname, '../../../tests/native/tools');
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

interface ReleaseServer {
  https: (path: string) => string;
  setRoutes: (routes: Record<string, unknown>) => void;
  stop: () => void;
}

async function startServer(work: string): Promise<ReleaseServer> {
  const pki = join(work, 'pki');
  execFileSync(join(TOOLS, 'make-test-pki'), [pki]);
  const routes = join(work, 'routes.json');
  writeFileSync(routes, '{}');
  const child: ChildProcess = spawn(
    'python3',
    [join(TOOLS, 'update_server.py'), routes, join(work, 'requests.log'), join(pki, 'server.pem'), join(pki, 'server.key')],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  const line = await new Promise<string>((resolve) => createInterface({ input: child.stdout! }).once('line', resolve));
  const port = Number(line.split(' ')[0]);
  return {
    https: (path) => `https://127.0.0.1:${port}${path}`,
    setRoutes: (r) => writeFileSync(routes, JSON.stringify(r)),
    stop: () => child.kill('SIGKILL'),
  };
}

describe('an update installed by the AppImage build of the program', () => {
  let work: string;
  let home: TestHome;
  let server: ReleaseServer;
  let appImage: string;
  let release: string;
  let wrapper: string;
  const sign = (file: string, comment: string) => {
    const sig = `${file}.${comment.replace(/\W/g, '_')}.minisig`;
    execFileSync('minisign', ['-S', '-s', join(work, 'key.sec'), '-m', file, '-x', sig, '-t', comment], { stdio: 'ignore' });
    return readFileSync(sig).toString('base64');
  };
  const manifest = (signature: string) =>
    JSON.stringify({
      version: '0.11.0',
      notes: 'Notas',
      pub_date: '2026-12-01T12:00:00Z',
      platforms: { 'linux-x86_64-appimage': { url: server.https('/Orvane-0.11.0.AppImage'), signature } },
    });
  const serve = (signature: string, file = release) =>
    server.setRoutes({
      '/site/updates/latest.json': { body: manifest(signature) },
      '/Orvane-0.11.0.AppImage': { file, chunk: 65536, pause: 0.05 },
    });

  beforeAll(async () => {
    work = mkdtempSync('/tmp/ovupd-');
    home = makeTestHome();
    server = await startServer(work);
    execFileSync('minisign', ['-G', '-W', '-p', join(work, 'key.pub'), '-s', join(work, 'key.sec')], { stdio: 'ignore' });
    // The running AppImage: a copy of the program in a folder of its own.
    mkdirSync(join(work, 'apps'));
    appImage = join(work, 'apps', 'Orvane.AppImage');
    copyFileSync(TEST_PROGRAM, appImage);
    chmodSync(appImage, 0o755);
    // The new release is an x86-64 program marked as an AppImage that writes down how it
    // was started; the bytes after it, as an AppImage's image follows its runtime, only
    // make it big enough for the progress bar to be seen.
    release = join(work, 'Orvane-0.11.0.AppImage');
    const program = readFileSync(join(BUILD, 'record_args'));
    program.write('AI\x02', 8, 'latin1');
    writeFileSync(release, Buffer.concat([program, Buffer.alloc(2 * 1024 * 1024, 'x')]));
    // Packages that are something else: a real Debian package, a text file, a plain program.
    const deb = join(work, 'deb');
    mkdirSync(join(deb, 'DEBIAN'), { recursive: true });
    writeFileSync(join(deb, 'DEBIAN/control'), 'Package: orvane\nVersion: 0.11.0\nArchitecture: amd64\nMaintainer: t <t@t>\nDescription: t\n');
    execFileSync('dpkg-deb', ['--build', '--root-owner-group', deb, join(work, 'orvane_0.11.0_amd64.deb')], { stdio: 'ignore' });
    writeFileSync(join(work, 'notes.txt'), '#!/bin/sh\necho not an AppImage\n');
    copyFileSync(join(BUILD, 'record_args'), join(work, 'plain-program'));
    // WebKitWebDriver starts this, which starts the program and notes its arguments and exit code.
    wrapper = join(work, 'run-program');
    writeFileSync(
      wrapper,
      `#!/bin/sh
export GSETTINGS_BACKEND=memory
export APPIMAGE='${appImage}'
export ORVANE_TEST_UPDATE_BASE_URL='${server.https('/site/')}'
export ORVANE_TEST_UPDATE_PUBKEY='${readFileSync(join(work, 'key.pub')).toString('base64')}'
export ORVANE_TEST_UPDATE_CA_FILE='${join(work, 'pki', 'ca.pem')}'
export ORVANE_TEST_RECORD='${join(work, 'relaunched.txt')}'
printf '%s\\n' "$@" > '${join(work, 'old-args.txt')}'
'${TEST_PROGRAM}' "$@"
echo $? > '${join(work, 'old-exit.txt')}'
`,
    );
    chmodSync(wrapper, 0o755);
  }, 60_000);
  afterAll(() => {
    server?.stop();
    home?.remove();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('walks through check, a refused package, download with progress, the confirmation and the install', async () => {
    // A signature made for another version: found, downloaded, refused.
    serve(sign(release, 'timestamp:1\tversion:0.10.9'));
    const session = await DesktopSession.start(home, [], wrapper);
    let ended = false;
    try {
      await pageUp(session);
      const project = join(home.root, 'Show.ovp');
      await createProject(session, home, 'Primeiro ato', project);
      await session.waitFor(controls.workScreen);
      expect(await session.invoke('updates_install_support')).toBe('integrated');
      // The portable marker counts beside the file that APPIMAGE names, not beside the
      // executable that runs from the image.
      const marker = join(dirname(appImage), 'Orvane.portable');
      writeFileSync(marker, '');
      expect(await session.invoke('updates_install_support')).toBe('manual');
      rmSync(marker);
      expect(await session.invoke('updates_install_support')).toBe('integrated');

      // The background check found the release: the badge is on the menu button.
      await session.waitFor(`${controls.menuButton}.classList.contains('menu-has-update')`);
      await menuEntry(session, 3);
      await session.waitFor($('.help-updates'));
      expect(await text(session, $('.help-updates .help-section-status'))).toMatch(/0\.11\.0/);
      await click(session, $('.help-updates .btn.btn-small'));
      await session.waitFor($('.help-updates .help-section-error'), 30_000);
      expect(await session.execute(`return ${$('.help-updates .btn.primary')}`)).toBeNull();
      expect(readFileSync(appImage).equals(readFileSync(TEST_PROGRAM))).toBe(true);

      // Packages signed for the right version that are no x86-64 AppImage download, and
      // their install is refused with the running AppImage left as it was.
      for (const name of ['orvane_0.11.0_amd64.deb', 'notes.txt', 'plain-program']) {
        const file = join(work, name);
        serve(sign(file, 'timestamp:3\tversion:0.11.0'), file);
        await expect(session.invoke('updates_check')).resolves.toMatchObject({ version: '0.11.0' });
        await expect(session.invoke('updates_download', { onProgress: { __channel: 999_999 } })).resolves.toBeNull();
        await expect(session.invoke('updates_install'), name).rejects.toThrow('download_failed');
        expect(readFileSync(appImage).equals(readFileSync(TEST_PROGRAM)), name).toBe(true);
      }

      // The release is signed again for its own version; check now, then download.
      serve(sign(release, 'timestamp:2\tversion:0.11.0'));
      await click(session, `[...document.querySelectorAll('.help-updates .help-github-link')].pop()`);
      await session.waitFor(`${$('.help-updates .btn.btn-small')} && !${$('.help-updates .btn.primary')}`);
      await click(session, $('.help-updates .btn.btn-small'));
      // The progress bar grows while the package arrives.
      const seen = new Set<number>();
      const deadline = Date.now() + 30_000;
      while (Date.now() < deadline) {
        const now = await session.execute<string | null>(`return ${$('.help-update-progress')}?.getAttribute('aria-valuenow') ?? null`);
        if (now !== null) seen.add(Number(now));
        else if (await session.execute(`return !!${$('.help-updates .btn.primary')}`)) break;
        await sleep(20);
      }
      expect([...seen].some((p) => p > 0 && p < 100)).toBe(true);
      expect(await session.execute(`return ${$('.help-updates .help-section-error')}`)).toBeNull();
      // A check meanwhile finds the same release: the downloaded package stays for the install.
      await expect(session.invoke('updates_check')).resolves.toMatchObject({ version: '0.11.0' });

      await click(session, $('.help-updates .btn.primary'));
      await session.waitFor(controls.modalMessage);
      expect(await text(session, controls.modalMessage)).toMatch(/0\.11\.0/);
      expect(await session.execute(`return !!${$('.help-popover')}`)).toBe(false);
      // An edit whose autosave is still waiting on its timer, then the confirmation at once.
      await fill(session, controls.projectName, 'Segundo ato');
      session.execute(`${controls.modalConfirm}.click()`).catch(() => {});

      const exitFile = join(work, 'old-exit.txt');
      for (let i = 0; i < 200 && !existsSync(exitFile); i++) await sleep(50);
      ended = true;
      expect(readFileSync(exitFile, 'utf8').trim()).toBe('0');
      const relaunched = join(work, 'relaunched.txt');
      for (let i = 0; i < 100 && !existsSync(relaunched); i++) await sleep(50);
      const oldArgs = readFileSync(join(work, 'old-args.txt'), 'utf8');
      expect(readFileSync(relaunched, 'utf8')).toBe(`${appImage}\n${oldArgs}`);
      expect(oldArgs).toContain('--automation');
      expect(readFileSync(appImage).equals(readFileSync(release))).toBe(true);
      expect(statSync(appImage).mode & 0o111).toBe(0o111);
      // The pending autosave was written before the program ended.
      const listing = execFileSync('unzip', ['-p', project, 'project.json'], { encoding: 'utf8' });
      expect(JSON.parse(listing).name).toBe('Segundo ato');
    } finally {
      if (!ended) await session.quit();
      else await session.quit().catch(() => {});
    }
  }, 120_000);
});
