#!/usr/bin/env bash
# Installs what Corvalis needs to build, run and test, from Debian's packages.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libsqlite3-dev libqt6sql6-psql libpq-dev qt6-charts-dev libqt6opengl6-dev libgl1-mesa-dev
  libsodium-dev libxlsxwriter-dev libzint-dev fonts-wqy-microhei
  postgresql clang libclang-rt-dev xvfb xauth poppler-utils unzip zbar-tools
  tigervnc-standalone-server tigervnc-tools iproute2 openbox libxcb1-dev xdotool x11-utils
  unixodbc-dev odbc-mariadb mariadb-server-core mariadb-client-core libpq-dev
  libfprint-2-dev libglib2.0-dev tzdata
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
