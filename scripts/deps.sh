#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Lentaro needs to build, run, test and package,
# when missing. Works on Debian 12 and 13 and Ubuntu 24.04: no package is pinned
# to one release's version; the sanitizer and fuzzer runtimes are found for the
# clang that the distribution installs.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev libx11-dev
  libasound2-dev libasound2-plugins alsa-utils
  libcdio-dev libsndfile1-dev libsamplerate0-dev librubberband-dev
  libavformat-dev libavcodec-dev libswresample-dev ffmpeg
  libgtest-dev libbenchmark-dev
  fonts-liberation
  xvfb xauth xdotool x11-apps imagemagick
  sox libsox-fmt-all python3
  lame flac
  soundstretch rubberband-cli
  fluidsynth fluid-soundfont-gm python3-aubio python3-numpy
  clang
  desktop-file-utils appstream dpkg-dev file
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
updated=""

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

install() {
  local missing=() p
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  if [ -z "$updated" ]; then $sudo apt-get update -q >/dev/null; updated=1; fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# The first package of the list that the distribution has.
first_known() {
  local p
  for p in "$@"; do
    if [ -n "$(apt-cache show --no-all-versions "$p" 2>/dev/null)" ]; then echo "$p"; return 0; fi
  done
  return 1
}

install "${packages[@]}"

# The runtimes (sanitizers, libFuzzer) of the installed clang: libclang-rt-N-dev
# where LLVM ships them apart, else (older releases) libclang-common-N-dev,
# which clang itself brings.
major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n1)
[ -n "$major" ] || { echo "deps.sh: cannot tell the version of clang" >&2; exit 1; }
if ! installed "libclang-rt-$major-dev"; then
  if [ -z "$updated" ]; then $sudo apt-get update -q >/dev/null; updated=1; fi
  runtime=$(first_known "libclang-rt-$major-dev" "libclang-common-$major-dev") || {
    echo "deps.sh: no compiler runtime package found for clang $major" >&2; exit 1; }
  install "$runtime"
fi
