import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';
import { loadEnv } from 'vite';
import { contentSecurityPolicy } from './content-security-policy.js';

const { PUBLIC_SUPABASE_URL } = { ...loadEnv('production', process.cwd(), 'PUBLIC_'), ...process.env };

/** @type {import('@sveltejs/kit').Config} */
const config = {
  preprocess: vitePreprocess(),
  kit: {
    // The shell serves index.html for every route, so the build is one page rendered in the client.
    adapter: adapter({ pages: 'build', assets: 'build', fallback: 'index.html', precompress: false, strict: false }),
    output: { bundleStrategy: 'split' },
    csp: contentSecurityPolicy('src/app.html', PUBLIC_SUPABASE_URL)
  }
};

export default config;
