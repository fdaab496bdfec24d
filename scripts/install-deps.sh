#!/usr/bin/env bash
# Installs the Debian packages a purpose needs; packages already present are left alone
# (never upgraded). Run as root (or through sudo).
#   bash scripts/install-deps.sh demo     build the library and alg-replay
#   bash scripts/install-deps.sh test     demo + every test and its tools (scripts/test.sh)
#   bash scripts/install-deps.sh ci       test + the CI's extra checks (.ci/run)
# Package-manager output goes to $ALG_DEPS_LOG (default /tmp/alg-install-deps.log); the script
# prints one line per step, and on failure the log's last lines.
set -euo pipefail

# Each group once; a purpose is a list of groups. Every name exists on Debian 12 (bookworm) and
# 13 (trixie): default-jdk-headless is JDK 17 on the one and 21 on the other.
group_build=(g++ cmake ninja-build pkg-config default-jdk-headless android-liblog-dev)
group_replay=(libedf-dev libsoxr-dev libcairo2-dev libpugixml-dev libjs-dygraphs)
group_test=(make googletest libgtest-dev libgmock-dev junit5 libmpfr-dev proguard chromium nodejs
  npm fonts-dejavu-core)
group_python=(python3-cffi python3-numpy python3-pandas python3-mne python3-matplotlib
  python3-distributed python3-pytest python3-pip python3-setuptools)
group_ci=(git clang libclang-rt-dev clang-format clang-tidy cppcheck libbenchmark-dev valgrind
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user emscripten nodejs mmdebstrap)

purpose=${1:-}
case $purpose in
demo) groups=(build replay) ;;
test) groups=(build replay test python) ;;
ci) groups=(build replay test python ci) ;;
*) sed -n '2,8p' "$0" >&2; exit 2 ;;
esac

wanted=()
for g in "${groups[@]}"; do
  list="group_$g[@]"
  wanted+=("${!list}")
done
# What installed packages provide counts as present too (some builds of nodejs carry npm).
provided=" $(dpkg-query -W -f='${Status}|${Provides}\n' 2>/dev/null |
  sed -n 's/^install ok installed|//p' | sed 's/ ([^)]*)//g' | tr ',\n' '  ') "
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    [[ $provided == *" $p "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps $purpose: all ${#wanted[@]} packages present"
  exit 0
fi

log=${ALG_DEPS_LOG:-/tmp/alg-install-deps.log}
: >"$log"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
run() {  # run STEP COMMAND...: one line for the step, the command's output to the log
  local step=$1 start=$SECONDS
  shift
  echo "==== $step" >>"$log"
  if ! "$@" >>"$log" 2>&1; then
    echo "install-deps $purpose: $step FAILED; last lines of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
  echo "install-deps $purpose: $step ($((SECONDS - start)) s)"
}
run "package lists" $SUDO apt-get update
run "installing ${#missing[@]} of ${#wanted[@]} packages: ${missing[*]}" \
  $SUDO apt-get install -y --no-install-recommends --no-upgrade "${missing[@]}"
