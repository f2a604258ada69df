// Browser-mode tests: the built page (web/build) in Debian's Chromium through playwright-core.
// Run after `npm run build`; `npm run test:browser` does both.
import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  // Vite keeps its cache with the project's modules, not beside the tests.
  cacheDir: new URL('../node_modules/.vite', import.meta.url).pathname,
  test: {
    root: new URL('.', import.meta.url).pathname,
    include: ['**/*.browser.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Each file drives its own Chromium of several processes: with one file per core the browsers
    // starve each other and pages answer late. Half as many take as long in all and fail less.
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
    // A page's answer to a step comes later on a loaded machine (CI may have two cores); a poll
    // that gave up after the default second failed tests whose page was only slow.
    expect: { poll: { timeout: 10_000 } },
    // A real browser on a starved machine now and then misses a frame a test waits on; a test that
    // fails twice in a row still fails the run, and a retried one is named in the report.
    retry: 1,
    reporters: ['default', './retried-reporter.ts']
  }
});
