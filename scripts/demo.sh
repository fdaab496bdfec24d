#!/usr/bin/env bash
# The demo: installs what is missing, builds alg-replay and replays the bundled
# recording (PhysioNet EEGMMIDB S001, eyes open and eyes closed), printing the
# summary and drawing one chart per run, in the build folder.
#   bash scripts/demo.sh [BUILD_DIR]       (default: build-demo)
# The demo has a folder of its own: it builds without the tests, and the test command's folder
# (build) keeps its tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-demo}
bash "$top/scripts/install-deps.sh" demo
mkdir -p "$build"
log="$build/demo-build.log"
echo "demo: building alg-replay (log: $log)"
if ! { cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALG_BUILD_TESTS=OFF \
  ${ALG_CMAKE_ARGS:-} && cmake --build "$build" -j "$(nproc)" --target alg-replay; } >"$log" 2>&1; then
  tail -n 30 "$log"
  echo "demo: the build failed (whole log: $log)" >&2
  exit 1
fi
cd "$build"
./alg-replay
