#!/usr/bin/env bash
# Installs the Debian packages Lentaro needs to build, run and test, when missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev libx11-dev
  libasound2-dev libasound2-plugins alsa-utils
  libcdio-dev libsndfile1-dev libsamplerate0-dev
  libgtest-dev libbenchmark-dev
  fonts-liberation
  xvfb xauth xdotool x11-apps imagemagick
  sox libsox-fmt-all python3
  soundstretch rubberband-cli
  clang libclang-rt-14-dev
  desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -q >/dev/null
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
