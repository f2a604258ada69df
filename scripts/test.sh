#!/usr/bin/env bash
# Installs what is missing, builds the test flavour and runs every test: the native tests
# (GoogleTest through CTest), the page's tests, then the end-to-end tests of the real app under
# Xvfb. The test build lands in build/test (executable: build/test/quorvel). It also runs the
# README's run command on a fresh clone of the committed state, in a temporary folder, without a
# desktop: the release flavour (-O3 raises warnings the test flavour never sees) built with its own
# page (without the developer tools the test page carries), started on the run command's own
# virtual display and then closed as a window manager closes it, so a broken run command fails here.
#   End-to-end tests alone, after one full run: ctest --test-dir build/test -L e2e --output-on-failure
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --tests
cmake -S . -B build/test -G Ninja -DQUORVEL_TEST_BUILD=ON
cmake --build build/test
python3 e2e/smoke_run_command.py .

# The native tests are separate processes with their own temporary folders, buses and servers, so
# they run side by side.
ctest --test-dir build/test --output-on-failure -LE e2e -j "$(nproc)"
(cd web && npm test)
# The local stand-in for the hosted service (PostgreSQL 15 behind a small server), tested with
# the client library the page uses.
(cd web && npm run test:backend)
if [ -f web/tests/run-browser-tests.mjs ]; then
  (cd web && npm run test:browser)
fi
ctest --test-dir build/test --output-on-failure -L e2e
