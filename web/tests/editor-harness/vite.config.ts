import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vite';

// The editor harness page, built apart from the front end.
export default defineConfig({
  root: __dirname,
  publicDir: false,
  plugins: [react(), tailwindcss()],
  build: { outDir: '../../.editor-harness-dist', emptyOutDir: true, modulePreload: { polyfill: false } },
});
