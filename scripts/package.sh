#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a release into release/ (or the folder given as $1) and makes the
# Debian package there: lentaro_<version>_<arch>.deb, its dependencies taken
# from the binaries. Install it with: sudo apt-get install ./release/lentaro_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-release}
scripts/deps.sh
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release
cd "$dir"
cpack -G DEB | tail -n1
