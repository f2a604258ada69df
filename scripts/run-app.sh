#!/usr/bin/env bash
# Installs what is missing, builds the app (release flavour: no automation switch) and runs it.
# The executable lands in build/app/quorvel. Needs an X11 desktop (XWayland serves on Wayland);
# without one, run it as: xvfb-run scripts/run-app.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TEST_BUILD=OFF -DQUORVEL_BUILD_WEB=ON
cmake --build build/app --target quorvel

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found. Quorvel needs an X11 desktop; try: xvfb-run $0" >&2
  exit 1
fi
exec build/app/quorvel "$@"
