#!/usr/bin/env bash
# The demo: installs what is missing, builds alg-replay and replays the bundled
# recording (PhysioNet EEGMMIDB S001, eyes open and eyes closed), printing the
# summary and drawing one chart per run.
#   bash scripts/demo.sh [BUILD_DIR]       (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
bash "$top/scripts/install-deps.sh" demo
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALG_BUILD_TESTS=OFF \
  ${ALG_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" --target alg-replay
cd "$build"
./alg-replay
