#!/usr/bin/env bash
# Configures and builds Corvalis into ${BUILD_DIR:-build}.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# The compiler cache lives outside the clone so later builds reuse it.
export CCACHE_DIR=${CCACHE_DIR:-${HOME:-/root}/.cache/corvalis-ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-3G}
# Paths relative to the checkout, so other clones and worktrees hit the same cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# Depend mode: a miss is compiled once, without a separate preprocessor run
# to find it in the cache (that run costs nearly as much as the compile).
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
# The targets use precompiled headers, which ccache refuses without these.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release}
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
