// Builds the page as test builds have it (with the developer tools, into web/build-test) and runs
// the browser-mode tests in web/tests against that build.
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const web = fileURLToPath(new URL('..', import.meta.url));
const env = { ...process.env, QUORVEL_PAGE_OUT: 'build-test' };
const run = (args) => spawnSync('npx', args, { cwd: web, stdio: 'inherit', env }).status ?? 1;

const built = run(['vite', 'build', '--mode', 'test']);
process.exit(built !== 0 ? built : run(['vitest', 'run', '--config', 'tests/vitest.config.ts', ...process.argv.slice(2)]));
