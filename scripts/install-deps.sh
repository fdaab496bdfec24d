#!/usr/bin/env bash
# Installs every build, test and tool dependency of the project (Debian packages).
# Idempotent: packages already present are left alone. Run as root (or through sudo).
set -euo pipefail

PACKAGES=(
  # build
  build-essential g++ clang cmake pkg-config ninja-build
  openjdk-17-jdk-headless
  android-liblog-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev junit5
  valgrind libclang-rt-dev libmpfr-dev
  # replay tool
  libedf-dev libsoxr-dev libcairo2-dev
  # ARM64 cross build and emulation
  g++-aarch64-linux-gnu qemu-user
  # quality gates
  clang-format clang-tidy cppcheck
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
