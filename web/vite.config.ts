import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // The page's favicon and other fixed files keep their names.
  publicDir: 'public',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Every file is a separate asset of the table; nothing is inlined into
    // the page, whose policy admits no inline script.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  server: {
    port: 1420,
    strictPort: true,
  },
  test: {
    reporters: ['default', './tests/flakyReporter.ts'],
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          include: ['src/**/*.test.{ts,tsx}'],
          environment: 'node',
          // The first test of a file pays for loading the editor and its
          // grammars: well under a second alone, several on a machine
          // busy with other builds. A guard against hangs, not a speed check.
          testTimeout: 30_000,
          sequence: { groupOrder: 0 },
        },
      },
      {
        extends: true,
        test: {
          name: 'browser',
          include: ['tests/browser/**/*.test.ts'],
          environment: 'node',
          testTimeout: 90_000,
          // Under CI a browser test that fails is run once more: three
          // browsers beside the sanitizer build can starve a page long enough
          // to miss a wait. The flaky reporter names every test saved so.
          retry: process.env.CI ? 1 : 0,
          // A loaded machine may take seconds for what usually takes a frame.
          expect: { poll: { timeout: 15_000, interval: 50 } },
          hookTimeout: 120_000,
          // One dev host and one browser per file, three files at a time
          // (VASKEL_BROWSER_WORKERS to change it): each file has its own
          // port, HOME and vault, so they never meet.
          fileParallelism: true,
          maxWorkers: Number(process.env.VASKEL_BROWSER_WORKERS ?? 3),
          // After the unit tests, which run with as many workers as they like.
          sequence: { groupOrder: 1 },
        },
      },
    ],
  },
});
