#!/usr/bin/env bash
# Builds Lentaro and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
cd build
ctest --output-on-failure -j"$(nproc)"
