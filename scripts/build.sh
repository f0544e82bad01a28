#!/usr/bin/env bash
# Configures (once) and builds. Usage: build.sh BUILD_DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
fi
jobs=$(nproc)
cmake --build "$dir" -j "$jobs"
