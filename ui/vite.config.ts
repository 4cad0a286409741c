import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { fileURLToPath } from 'node:url';
import { demoExamplePlugin } from './build/demo-example-plugin';

export default defineConfig({
  define: {
    // Build settings of the sign-up service; empty leaves the program without a newsletter.
    'import.meta.env.ORVANE_SIGNUP_BASE_URL': JSON.stringify(process.env.ORVANE_SIGNUP_BASE_URL ?? ''),
  },
  plugins: [svelte(), demoExamplePlugin(fileURLToPath(new URL('../example-project', import.meta.url)))],
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The desktop shell embeds every asset; one predictable set of files keeps that simple.
    assetsInlineLimit: 0,
    target: 'es2022',
    // A loaded machine makes the plugins look slow; the build says nothing unless it fails.
    rolldownOptions: { checks: { bundlerTimings: false } },
  },
  server: { host: '127.0.0.1', port: 8000, strictPort: true },
  preview: { host: '127.0.0.1', port: 4173 },
});
