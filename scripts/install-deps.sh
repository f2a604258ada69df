#!/usr/bin/env bash
# Installs every Debian package the build, the app and the tests need, then the page's npm
# packages. Safe to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libsqlite3-dev nlohmann-json3-dev libbrotli-dev libexpected-dev libhowardhinnant-date-dev
  libcurl4-openssl-dev libsodium-dev libmpg123-dev libpulse-dev libx11-dev libxdamage-dev libxtst-dev uuid-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth openbox dbus-x11 xdotool x11-utils x11-xserver-utils python3 xdg-utils
  chromium chromium-driver
  python3-fonttools sox ffmpeg
  locales-all pulseaudio python3-gi
  minisign openssl
  postgresql-15
)

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Node: use the machine's own node and npm when present; only install Debian's when none exists
# (the machine's npm conflicts with Debian's package).
if ! command -v node >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get install -y -q --no-install-recommends nodejs npm
fi
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 18 ]; then
  echo "Node.js 18 or later is needed (found $(node --version))." >&2
  exit 1
fi

(cd web && npm ci --no-audit --no-fund)
