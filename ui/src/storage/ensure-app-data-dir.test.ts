// @vitest-environment node
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { ensureAppDataDir } from './ensure-app-data-dir';
import { DiskAppDataFileSystem } from './testing/disk-app-data-file-system';

let root = '';
afterEach(() => rmSync(root, { recursive: true, force: true }));

describe('ensureAppDataDir', () => {
  it('answers the data directory itself with no segments, and makes it when it is missing', async () => {
    root = mkdtempSync(join(tmpdir(), 'orvane-appdata-'));
    const fs = new DiskAppDataFileSystem(join(root, 'com.quillmere.orvane'));
    expect(await ensureAppDataDir(fs)).toBe(join(root, 'com.quillmere.orvane'));
    expect(statSync(join(root, 'com.quillmere.orvane')).isDirectory()).toBe(true);
  });

  it('makes every missing parent of a nested directory, and takes an existing one as success', async () => {
    root = mkdtempSync(join(tmpdir(), 'orvane-appdata-'));
    const fs = new DiskAppDataFileSystem(join(root, 'data'));
    const expected = join(root, 'data', 'audio-cache', 'deep');
    expect(await ensureAppDataDir(fs, 'audio-cache', 'deep')).toBe(expected);
    expect(await ensureAppDataDir(fs, 'audio-cache', 'deep')).toBe(expected);
    expect(statSync(expected).isDirectory()).toBe(true);
  });

  it('rejects when the directory cannot be made', async () => {
    root = mkdtempSync(join(tmpdir(), 'orvane-appdata-'));
    writeFileSync(join(root, 'logs'), 'a file where the folder should be');
    await expect(ensureAppDataDir(new DiskAppDataFileSystem(root), 'logs')).rejects.toThrow();
  });
});
