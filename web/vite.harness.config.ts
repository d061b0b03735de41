import { defineConfig } from 'vite';

// The browser tests' harness page, built apart from the front end so that
// nothing of it ships in the program.
export default defineConfig({
  root: 'tests/browser/harness',
  publicDir: false,
  build: {
    outDir: '../../../.harness-dist',
    emptyOutDir: true,
    modulePreload: { polyfill: false },
  },
});
