import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { BINARY, DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';

// The Debian package that `make package` builds, made here from the same build folder,
// then unpacked into a private prefix whose MIME and desktop databases are built there.

const BUILD = dirname(BINARY);
const APP_ID = 'com.quillmere.orvane';
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

describe('the Debian package', () => {
  let work: string;
  let deb: string;
  let root: string;
  let home: TestHome;
  let env: NodeJS.ProcessEnv;
  let entries: string[];

  beforeAll(() => {
    work = mkdtempSync('/tmp/ovdeb-');
    execFileSync('cpack', ['-G', 'DEB', '-B', work], { cwd: BUILD, stdio: 'ignore' });
    deb = join(work, 'orvane_0.10.0_amd64.deb');
    entries = execFileSync('dpkg-deb', ['-c', deb], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean)
      .map((line) => line.slice(line.indexOf('./') + 1));
    root = join(work, 'root');
    execFileSync('dpkg-deb', ['-x', deb, root]);
    home = makeTestHome();
    env = {
      ...home.env,
      XDG_DATA_DIRS: `${join(root, 'usr/share')}:/usr/share`,
      PATH: `${join(root, 'usr/bin')}:${process.env.PATH}`,
      GIO_USE_VFS: 'local',
      XDG_CURRENT_DESKTOP: '',
    };
    execFileSync('update-mime-database', [join(root, 'usr/share/mime')], { env });
    execFileSync('update-desktop-database', [join(root, 'usr/share/applications')], { env });
  }, 120_000);
  afterAll(() => {
    home?.remove();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('holds the program, the desktop entry, the file types, the icons and the example project', () => {
    const control = execFileSync('dpkg-deb', ['-f', deb, 'Package', 'Version', 'Architecture'], { encoding: 'utf8' });
    expect(control).toBe('Package: orvane\nVersion: 0.10.0\nArchitecture: amd64\n');
    const depends = execFileSync('dpkg-deb', ['-f', deb, 'Depends'], { encoding: 'utf8' });
    // The web view's sandbox is built by bubblewrap and xdg-dbus-proxy; WAV, MP3, FLAC and Ogg
    // decode and the sound plays with the base and good media plugins alone.
    for (const wanted of [/libwebkit2gtk-4\.1-0/, /\bbubblewrap\b/, /\bxdg-dbus-proxy\b/, /\bgstreamer1\.0-plugins-base\b/, /\bgstreamer1\.0-plugins-good\b/]) {
      expect(depends).toMatch(wanted);
    }
    // AAC and M4A need libav's decoder, AIFF the bad plugins, the output devices a sound server.
    const recommends = execFileSync('dpkg-deb', ['-f', deb, 'Recommends'], { encoding: 'utf8' });
    for (const wanted of [/\bgstreamer1\.0-libav\b/, /\bgstreamer1\.0-plugins-bad\b/, /\bpulseaudio \| pipewire-pulse\b/]) expect(recommends).toMatch(wanted);
    for (const path of [
      '/usr/bin/orvane',
      `/usr/share/applications/${APP_ID}.desktop`,
      `/usr/share/mime/packages/${APP_ID}.xml`,
      `/usr/share/icons/hicolor/32x32/apps/${APP_ID}.png`,
      `/usr/share/icons/hicolor/128x128/apps/${APP_ID}.png`,
      `/usr/share/icons/hicolor/256x256/apps/${APP_ID}.png`,
    ]) {
      expect(entries).toContain(path);
    }
    const example = entries.filter((e) => e.startsWith('/usr/share/orvane/example-project/') && e.endsWith('.mp3'));
    expect(example).toHaveLength(10);
    // The packaged program records the Debian kind: updates are installed by hand.
    const desktopEntry = join(root, `usr/share/applications/${APP_ID}.desktop`);
    expect(spawnSync('desktop-file-validate', [desktopEntry], { encoding: 'utf8' }).stdout).toBe('');
    expect(spawnSync('desktop-file-validate', [desktopEntry]).status).toBe(0);
    const text = readFileSync(desktopEntry, 'utf8');
    expect(text).toMatch(/^Exec=orvane %F$/m);
    expect(text).toMatch(/^MimeType=application\/x-orvane-project;application\/x-orvane-export;$/m);
    const mime = readFileSync(join(root, `usr/share/mime/packages/${APP_ID}.xml`), 'utf8');
    expect(mime).toContain('<glob pattern="*.ovp"/>');
    expect(mime).toContain('<glob pattern="*.ove"/>');
    expect(mime.match(/<sub-class-of type="application\/zip"\/>/g)).toHaveLength(2);
  });

  it('makes ".ovp" and ".ove" files Orvane types whose default application is Orvane', () => {
    const files = join(work, 'files');
    mkdirSync(files);
    writeFileSync(join(files, 'project.json'), '{}');
    execFileSync('zip', ['-q', '-0', 'Show.ovp', 'project.json'], { cwd: files });
    execFileSync('cp', ['Show.ovp', 'EXPORT.OVE'], { cwd: files });
    const query = (...args: string[]) => execFileSync('xdg-mime', ['query', ...args], { env, encoding: 'utf8' }).trim();
    expect(query('filetype', join(files, 'Show.ovp'))).toBe('application/x-orvane-project');
    expect(query('filetype', join(files, 'EXPORT.OVE'))).toBe('application/x-orvane-export');
    expect(query('default', 'application/x-orvane-project')).toBe(`${APP_ID}.desktop`);
    expect(query('default', 'application/x-orvane-export')).toBe(`${APP_ID}.desktop`);
  });

  it('starts the installed program with the file that "gio open" names, which hands it to the running one', async () => {
    const installed = join(root, 'usr/bin/orvane');
    const session = await DesktopSession.start({ ...home, env }, [], installed);
    try {
      expect(await session.invoke('updates_install_support')).toBe('manual');
      // The example project comes from the package's data folder.
      expect(await session.invoke('path:resolve_directory', { directory: 'resource' })).toBe(join(root, 'usr/share/orvane'));
      const project = join(work, 'files', 'Show.ovp');
      expect(existsSync(project)).toBe(true);
      // Forget what the page took at start-up, then let the system open the file.
      await session.invoke('take_pending_open_file');
      const opened = spawnSync('gio', ['open', project], { env, encoding: 'utf8' });
      expect(opened.status, opened.stderr).toBe(0);
      let pending: unknown = null;
      for (let i = 0; i < 100 && pending === null; i++) {
        await sleep(100);
        pending = await session.invoke('take_pending_open_file');
      }
      expect(pending).toBe(project);
    } finally {
      await session.quit();
    }
  });
});
