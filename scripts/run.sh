#!/usr/bin/env bash
# Installs, builds and starts Corvalis on the embedded store database. The
# first run writes the embedded connection values, creates the store
# database and seeds the demo store.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BIN=${BUILD_DIR:-build}/bin
"$BIN/Linkwright" --save-defaults
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No desktop: a password-guarded VNC server on the loopback address only.
  BIN=$BIN exec bash scripts/headless.sh --demo
fi
exec "$BIN/Corvalis" --demo
