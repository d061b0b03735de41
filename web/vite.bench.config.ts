import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { resolve } from 'node:path';
import { defineConfig } from 'vite';

// The benchmark pages, built apart from the front end.
export default defineConfig({
  root: 'bench/harness',
  publicDir: false,
  plugins: [react(), tailwindcss()],
  build: {
    outDir: '../../.bench-dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        index: resolve(import.meta.dirname, 'bench/harness/index.html'),
        bare: resolve(import.meta.dirname, 'bench/harness/bare.html'),
        graph: resolve(import.meta.dirname, 'bench/harness/graph.html'),
      },
    },
  },
});
