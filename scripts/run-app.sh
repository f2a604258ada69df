#!/usr/bin/env bash
# Installs what building and running the app needs (only what is missing), builds the app (release
# flavour: no automation switch) and runs it. The executable lands in build/app/quorvel. The app
# needs an X11 desktop (XWayland serves on Wayland); on a machine without one (neither DISPLAY nor
# WAYLAND_DISPLAY set) it runs on a virtual display of its own (Xvfb, installed then), where its
# window is not seen.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  scripts/install-deps.sh
  desktop=yes
else
  scripts/install-deps.sh --virtual-display
  desktop=no
fi
cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TEST_BUILD=OFF -DQUORVEL_BUILD_WEB=ON
cmake --build build/app --target quorvel

if [ "$desktop" = no ]; then
  echo "No desktop found (DISPLAY and WAYLAND_DISPLAY are unset): running Quorvel on a virtual display (Xvfb)." >&2
  echo "Its window cannot be seen there; stop it with Ctrl+C." >&2
  exec xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" build/app/quorvel "$@"
fi
exec build/app/quorvel "$@"
