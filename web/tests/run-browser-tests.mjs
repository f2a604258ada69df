// Builds the page and runs the browser-mode tests in web/tests against the build.
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const web = fileURLToPath(new URL('..', import.meta.url));
const run = (args) => spawnSync('npx', args, { cwd: web, stdio: 'inherit' }).status ?? 1;

const built = run(['vite', 'build']);
process.exit(built !== 0 ? built : run(['vitest', 'run', '--config', 'tests/vitest.config.ts', ...process.argv.slice(2)]));
