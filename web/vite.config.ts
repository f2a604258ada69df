import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [sveltekit()],
  // Build-time switches of the page (PUBLIC_ENABLE_GLASS, the hosted backend's public address and
  // key) are public by name and read through import.meta.env, which works when they are unset.
  envPrefix: ['VITE_', 'PUBLIC_'],
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  test: {
    include: ['src/**/*.{test,spec}.ts'],
    environment: 'node'
  }
});
