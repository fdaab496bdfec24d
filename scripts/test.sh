#!/usr/bin/env bash
# The test command: installs what is missing, configures, builds and runs every
# test (native GoogleTest suites and the JUnit tests on the JVM) with CTest.
#   bash scripts/test.sh [BUILD_DIR]       (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
bash "$top/scripts/install-deps.sh" test
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALG_BUILD_TESTS=ON ${ALG_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
