import { svelte } from '@sveltejs/vite-plugin-svelte';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer, type ViteDevServer } from 'vite';
import { demoExamplePlugin } from '../../../build/demo-example-plugin';
import { freePort } from '../../helpers/free-port';

/** Serves the newsletter harness pages with Vite on a free loopback port, the demo's example beside them. */
export async function startHarnessServer(): Promise<{ url: string; stop: () => Promise<void> }> {
  const root = fileURLToPath(new URL('.', import.meta.url));
  const port = await freePort();
  // A cache of its own: the test files run at once, each with a server of this root, and a
  // server that finds no prebundled dependencies removes the shared folder before bundling
  // them anew, under the modules another server's page is loading from it.
  const cacheDir = mkdtempSync(join(tmpdir(), 'orvane-harness-vite-'));
  const server: ViteDevServer = await createServer({
    configFile: false,
    root,
    cacheDir,
    logLevel: 'warn',
    plugins: [svelte(), demoExamplePlugin(fileURLToPath(new URL('../../../../example-project', import.meta.url)))],
    server: { host: '127.0.0.1', port, strictPort: true, fs: { allow: [fileURLToPath(new URL('../../..', import.meta.url))] } },
  });
  await server.listen();
  return {
    url: `http://127.0.0.1:${port}/`,
    stop: async () => {
      await server.close();
      rmSync(cacheDir, { recursive: true, force: true });
    },
  };
}
