import { svelte } from '@sveltejs/vite-plugin-svelte';
import { fileURLToPath } from 'node:url';
import { createServer, type ViteDevServer } from 'vite';
import { demoExamplePlugin } from '../../../build/demo-example-plugin';
import { freePort } from '../../helpers/free-port';

/** Serves the newsletter harness pages with Vite on a free loopback port, the demo's example beside them. */
export async function startHarnessServer(): Promise<{ url: string; stop: () => Promise<void> }> {
  const root = fileURLToPath(new URL('.', import.meta.url));
  const port = await freePort();
  const server: ViteDevServer = await createServer({
    configFile: false,
    root,
    logLevel: 'warn',
    plugins: [svelte(), demoExamplePlugin(fileURLToPath(new URL('../../../../example-project', import.meta.url)))],
    server: { host: '127.0.0.1', port, strictPort: true, fs: { allow: [fileURLToPath(new URL('../../..', import.meta.url))] } },
  });
  await server.listen();
  return { url: `http://127.0.0.1:${port}/`, stop: () => server.close() };
}
