import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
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
  },
});
