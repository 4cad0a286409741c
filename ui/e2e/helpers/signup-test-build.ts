import { execFileSync } from 'node:child_process';
import { cpus } from 'node:os';
import { join } from 'node:path';

/**
 * The loopback port of the sign-up service in the sign-up test build. It is compiled into
 * that build's page policy and front end, so it cannot be picked at run time.
 */
export const SIGNUP_TEST_PORT = 47_813;
export const SIGNUP_TEST_ORIGIN = `https://127.0.0.1:${SIGNUP_TEST_PORT}`;

const REPO = join(__dirname, '../../..');
// Inside the main build folder, so `make clean` removes it as well.
const OUT = join(REPO, 'build/signup-test');

/**
 * A desktop build whose sign-up address is the loopback test service, and which accepts the
 * certificate named by ORVANE_TEST_TLS_CERT_FILE for 127.0.0.1 (the test-only CMake option
 * ORVANE_TEST_TLS_TRUST). Built once; later runs rebuild only what changed.
 */
export function ensureSignupTestBuild(): string {
  const dist = join(OUT, 'dist');
  const quiet = { stdio: ['ignore', 'ignore', 'inherit'] as ['ignore', 'ignore', 'inherit'] };
  execFileSync(process.execPath, ['node_modules/vite/bin/vite.js', 'build', '--outDir', dist, '--emptyOutDir', '--logLevel', 'error'], {
    ...quiet,
    cwd: join(REPO, 'ui'),
    env: { ...process.env, ORVANE_SIGNUP_BASE_URL: SIGNUP_TEST_ORIGIN, VITE_CONFIG_NATIVE_IGNORE_WARNING: 'true' },
  });
  const native = join(OUT, 'native');
  execFileSync('cmake', ['-S', REPO, '-B', native, '-DCMAKE_BUILD_TYPE=Release', `-DORVANE_UI_DIST=${dist}`,
    `-DORVANE_SIGNUP_ORIGIN=${SIGNUP_TEST_ORIGIN}`, '-DORVANE_SIGNUP_STAGING_ORIGIN=https://127.0.0.1:47814',
    '-DORVANE_TEST_TLS_TRUST=ON'], quiet);
  execFileSync('cmake', ['--build', native, '--target', 'orvane', '-j', String(Math.max(2, cpus().length))], quiet);
  return join(native, 'orvane');
}
