#!/usr/bin/env bash
# Installs the Debian packages and the page's npm packages that are missing. Safe to run again: it
# only installs what is missing.
#   scripts/install-deps.sh                    what building and running the app needs
#   scripts/install-deps.sh --virtual-display  that, and Xvfb to run the app without a desktop
#   scripts/install-deps.sh --tests            that, and everything the tests and benchmarks need
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/package-lock.sh

# Building the app (the page is built with npm, below) and what it calls at run time.
APP_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libsqlite3-dev nlohmann-json3-dev libbrotli-dev libexpected-dev libhowardhinnant-date-dev
  libcurl4-openssl-dev libsodium-dev libmpg123-dev libpulse-dev libx11-dev uuid-dev
  xdg-utils
)
# A display of its own for a machine without a desktop (xvfb-run needs xauth).
VIRTUAL_DISPLAY_PACKAGES=(xvfb xauth)
# The native tests and benchmarks, the page tests in Chromium, the local test backend, and the
# end-to-end tests of the real app under Xvfb with a window manager, a bus and a sound server.
TEST_PACKAGES=(
  git libxdamage-dev libxtst-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  webkit2gtk-driver
  openbox dbus-x11 xdotool x11-utils x11-xserver-utils python3 python3-gi
  chromium chromium-driver
  python3-fonttools sox ffmpeg
  locales-all pulseaudio
  minisign openssl
  postgresql-15
)

wanted=("${APP_PACKAGES[@]}")
case "${1:-}" in
  "") ;;
  --virtual-display) wanted+=("${VIRTUAL_DISPLAY_PACKAGES[@]}") ;;
  --tests) wanted+=("${VIRTUAL_DISPLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 [--virtual-display | --tests]" >&2; exit 2 ;;
esac

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# apt waits for the locks itself too (the wait above can lose a race with a program starting).
APT=(env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$PACKAGE_LOCK_PATIENCE_S")

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "Installing ${#missing[@]} Debian packages: ${missing[*]}" >&2
  wait_for_package_manager
  $SUDO "${APT[@]}" update -q
  wait_for_package_manager
  $SUDO "${APT[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

# Node: use the machine's own node and npm when present; only install Debian's when none exists
# (the machine's npm conflicts with Debian's package).
if ! command -v node >/dev/null 2>&1; then
  wait_for_package_manager
  $SUDO "${APT[@]}" install -y -q --no-install-recommends nodejs npm
fi
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 18 ]; then
  echo "Node.js 18 or later is needed (found $(node --version))." >&2
  exit 1
fi

(cd web && npm ci --no-audit --no-fund)
