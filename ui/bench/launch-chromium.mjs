// Debian's Chromium as the benchmarks run it: no sandbox, no GPU, nothing fetched in the
// background, sound allowed without a gesture, its scratch files in the given folder.
import { chromium } from 'playwright-core';

export function launchChromium(scratch) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
    ],
    env: { ...process.env, TMPDIR: scratch },
  });
}
