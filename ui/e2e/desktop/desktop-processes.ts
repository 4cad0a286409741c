import { readFileSync, readdirSync } from 'node:fs';
import { BINARY, type TestHome } from '../helpers/desktop';

export interface ProgramProcess {
  pid: number;
  /** The WebDriver that launched it, or null when it was not launched by one. */
  driver: number | null;
}

const commandOf = (pid: number) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim();

// The program started for a test home, found by its executable and its HOME, with the
// WebDriver that launched it; `except` names processes already dealt with.
export function programOf(home: TestHome, except: ReadonlySet<number> = new Set()): ProgramProcess | null {
  for (const pid of processesOfHome(home)) {
    if (except.has(pid)) continue;
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] !== BINARY) continue;
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      return { pid, driver: parent > 1 && commandOf(parent).startsWith('WebKitWebDriver') ? parent : null };
    } catch {
      // The process ended while we looked.
    }
  }
  return null;
}

/** Every process running with the test home as its HOME, whatever its executable. */
export function processesOfHome(home: TestHome): number[] {
  const found: number[] = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readFileSync(`/proc/${name}/environ`, 'utf8').split('\0').includes(`HOME=${home.root}`)) found.push(Number(name));
    } catch {
      // The process ended while we looked.
    }
  }
  return found;
}

/** True while the process exists and has not yet ended (a zombie counts as ended). */
export function isRunning(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

/** The web view's web processes of the program of a test home, found from outside any sandbox. */
export function webProcessesOf(home: TestHome): number[] {
  return processesOfHome(home).filter((pid) => {
    try {
      return commandOf(pid) === 'WebKitWebProces' && isRunning(pid);
    } catch {
      return false;
    }
  });
}
