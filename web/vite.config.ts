import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [sveltekit()],
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  test: {
    include: ['src/**/*.{test,spec}.ts'],
    environment: 'node',
    // Several suites import the stores afresh for each test (vi.resetModules), which takes seconds
    // while other suites load the machine; the defaults (5 s a test, 10 s a hook) are too tight.
    testTimeout: 30_000,
    hookTimeout: 30_000
  }
});
