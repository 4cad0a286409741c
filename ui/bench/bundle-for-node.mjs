// Bundles one TypeScript module of the front end into a plain ES module that Node can import,
// for the benches that run the real code outside a browser. Returns the bundle's path.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const uiRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export async function bundleForNode(entry, outDir, fileName) {
  const { build } = await import('vite');
  await build({
    configFile: false,
    logLevel: 'silent',
    root: uiRoot,
    build: {
      outDir,
      emptyOutDir: true,
      minify: false,
      target: 'node20',
      ssr: true,
      rollupOptions: { input: entry, output: { entryFileNames: fileName, format: 'es' } },
    },
  });
  return join(outDir, fileName);
}
