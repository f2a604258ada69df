import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';
import { loadEnv } from 'vite';
import { contentSecurityPolicy } from './content-security-policy.js';

const { PUBLIC_SUPABASE_URL } = { ...loadEnv('production', process.cwd(), 'PUBLIC_'), ...process.env };

// A test build (`vite build --mode test`) may be pointed at a local test backend at run time.
const testBuild = process.argv.some((arg, index, all) => arg === '--mode=test' || (arg === '--mode' && all[index + 1] === 'test'));

// Test and development-tool builds (`npm run build:test`) go to their own folder, so a release
// build never embeds a page built with the developer tools.
const out = process.env.QUORVEL_PAGE_OUT || 'build';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  preprocess: vitePreprocess(),
  kit: {
    // The shell serves index.html for every route, so the build is one page rendered in the client.
    adapter: adapter({ pages: out, assets: out, fallback: 'index.html', precompress: false, strict: false }),
    output: { bundleStrategy: 'split' },
    csp: contentSecurityPolicy('src/app.html', PUBLIC_SUPABASE_URL, testBuild)
  }
};

export default config;
