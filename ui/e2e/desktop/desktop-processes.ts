import { readFileSync, readdirSync } from 'node:fs';
import { BINARY, type TestHome } from '../helpers/desktop';

// The program started for a test home, found by its executable and its HOME, with its
// parent (the WebDriver that launched it).
export function programOf(home: TestHome): { pid: number; parent: number } | null {
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const argv0 = readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0')[0];
      if (argv0 !== BINARY) continue;
      const env = readFileSync(`/proc/${name}/environ`, 'utf8').split('\0');
      if (!env.includes(`HOME=${home.root}`)) continue;
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      return { pid: Number(name), parent };
    } catch {
      // The process ended while we looked.
    }
  }
  return null;
}
