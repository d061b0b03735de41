import { defineConfig } from 'vitest/config';

// The desktop suite: the real program in WebKitGTK, driven through
// WebKitWebDriver. Apart from the Chromium suites, which run in
// `vitest run`; this one runs with `npm run test:desktop` once the release
// tree is built.
export default defineConfig({
  test: {
    include: ['tests/desktop/**/*.test.ts'],
    environment: 'node',
    reporters: ['default', './tests/flakyReporter.ts'],
    testTimeout: 120_000,
    hookTimeout: 180_000,
    // Under CI a test that fails is run once more, as the browser tests are;
    // the flaky reporter names every test saved so.
    retry: process.env.CI ? 1 : 0,
    expect: { poll: { timeout: 20_000, interval: 100 } },
    // One program per file, two files at a time: each has its own display,
    // bus, HOME and vault.
    fileParallelism: true,
    maxWorkers: Number(process.env.VASKEL_DESKTOP_WORKERS ?? 2),
  },
});
