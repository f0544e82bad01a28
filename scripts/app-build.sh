#!/usr/bin/env bash
# Release build laid out as "release/Corvanta Kelm.app".
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DKELM_BUILD_TESTS=OFF -DKELM_BUILD_BENCHMARKS=OFF "$@"
scripts/bundle.sh build-release "release/Corvanta Kelm.app"
echo "Built: release/Corvanta Kelm.app"
