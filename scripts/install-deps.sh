#!/usr/bin/env bash
# Installs every Debian package that the build, the tests (PulseAudio for the player's
# sound; the desktop-service tests run on a private session bus: dbus-run-session), the fuzz
# targets (clang with its libFuzzer and sanitizer runtimes; llvm for llvm-symbolizer) and the
# benchmarks need.
# Idempotent: when everything is present it prints nothing and installs nothing.
# The runtimes come with the package of clang's own major version (libclang-rt-NN-dev), so
# they are chosen once clang is installed: each Debian release has a different default.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-multimedia-dev
  libqt6svg6 qt6-qpa-plugins libgl-dev libqt6opengl6-dev
  libxml2-dev libxml2-utils
  libcurl4-openssl-dev curl ca-certificates
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev ffmpeg
  libtag1-dev
  libsecret-1-dev gnome-keyring
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  clang llvm
  fonts-dejavu-core
  xvfb xauth time
  pulseaudio pulseaudio-utils
  dbus-daemon dbus-bin
  openssl
  desktop-file-utils appstream dpkg-dev
)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
updated=0

# Installs those of the given packages that are not installed.
install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$updated" = 0 ]; then
    $SUDO apt-get update -qq
    updated=1
  fi
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

install_missing "${packages[@]}"
clang_major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
[ -n "$clang_major" ] || { echo "install-deps: cannot tell the version of clang" >&2; exit 1; }
install_missing "libclang-rt-$clang_major-dev"
