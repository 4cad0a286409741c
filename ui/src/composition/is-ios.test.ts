import { describe, expect, it } from 'vitest';
import { detectRuntimeKind } from './detect-runtime-kind';
import { isIOS } from './is-ios';

describe('the device test', () => {
  it.each([
    [{ userAgent: 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)' }, true],
    [{ userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)' }, true],
    [{ userAgent: 'Mozilla/5.0 (iPod touch)' }, true],
    [{ userAgent: 'Mozilla/5.0 (Macintosh)', platform: 'MacIntel', maxTouchPoints: 5 }, true],
    [{ userAgent: 'Mozilla/5.0 (Macintosh)', platform: 'MacIntel', maxTouchPoints: 0 }, false],
    [{ userAgent: 'Mozilla/5.0 (Macintosh)', platform: 'MacIntel', maxTouchPoints: 1 }, false],
    [{ userAgent: 'a browser on an ipad, in lower case' }, false],
    [{ userAgent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', platform: 'Linux x86_64', maxTouchPoints: 0 }, false],
    [{}, false],
  ])('%j answers %s', (nav, expected) => {
    expect(isIOS(nav)).toBe(expected);
  });
});

describe('the run-time kind', () => {
  it.each([
    [{ insideShell: true, devServer: false }, 'desktop'],
    [{ insideShell: true, devServer: true }, 'desktop'],
    [{ insideShell: false, devServer: true }, 'dev-browser'],
    [{ insideShell: false, devServer: false }, 'demo'],
  ] as const)('%j is %s', (input, expected) => {
    expect(detectRuntimeKind(input)).toBe(expected);
  });
});
