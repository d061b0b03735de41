import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vite';

// The editor harness page, built apart from the front end.
export default defineConfig({
  root: __dirname,
  publicDir: false,
  plugins: [react(), tailwindcss()],
  // Built like the front end: nothing inlined, so the page runs under the same policy.
  build: {
    outDir: '../../.editor-harness-dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    manifest: true,
  },
});
