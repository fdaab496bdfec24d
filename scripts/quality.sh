#!/usr/bin/env bash
# The code-quality gates; each must be clean (CI runs them):
#   format    clang-format --dry-run --Werror over the C, C++ and Java sources (.clang-format)
#   tidy      clang-tidy with the checks of .clang-tidy on the library sources
#   cppcheck  cppcheck --error-exitcode=1 on the library sources
# Both analysers read the compile commands of a clang configuration in BUILD_DIR (configured
# here, nothing is built).
#   bash scripts/quality.sh [BUILD_DIR]        (default: build-quality)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-quality}
cd "$top"
jobs=$(nproc)
failed=()

sources() {  # the project's own files of the given extensions: tracked or new, not ignored
  local patterns=() e
  for e in "$@"; do patterns+=("*.$e"); done
  git ls-files --cached --others --exclude-standard -- "${patterns[@]}" | sort -u
}

if ! command -v git >/dev/null; then  # the file list comes from git
  echo "quality: git is missing (bash scripts/install-deps.sh ci installs it)"
  exit 1
fi

echo "==== format"
if ! sources c h cpp cc hpp java | xargs -r clang-format --dry-run --Werror; then
  failed+=(format)
fi

echo "==== configure $build (clang, compile commands only)"
mkdir -p "$build"
if ! cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DALG_BUILD_TESTS=OFF >"$build/configure.log" 2>&1; then
  cat "$build/configure.log"
  echo "quality: configuration failed"
  exit 1
fi

echo "==== clang-tidy"
# (clang-tidy counts the diagnostics it hides in system headers: that count is dropped.)
find src/main/cpp -name '*.cpp' | sort |
  xargs -r -P "$jobs" -n 1 clang-tidy -p "$build" --quiet 2>&1 |
  grep -vE '^[0-9]+ warnings? generated\.$'
[ "${PIPESTATUS[2]}" -eq 0 ] || failed+=(clang-tidy)  # find | sort | xargs | grep: xargs

echo "==== cppcheck"
# Suppressed, with the reason:
#   memsetClassFloat  zeroing a record that holds doubles with memset: the library requires
#                     IEEE 754 doubles (its results are defined to the bit), where all-zero
#                     bytes are +0.0, exactly what value-initialisation gives.
#   invalidFunctionArg in realtime/spectrum.cpp
#                     log10 of a band sum that may be 0: log10(0) is -infinity by the C
#                     standard (a pole error, not undefined), and an incomputable value goes
#                     out as an infinity by the library's rules.
# cppcheck names a file relative to the working folder when the compile commands lie below it
# (the default build folder), else by its full path: filters and suppressions take both forms.
if ! cppcheck --error-exitcode=1 --quiet -j "$jobs" --std=c++17 \
  --enable=warning,performance,portability \
  --project="$build/compile_commands.json" \
  --file-filter="$top/src/main/cpp/*" --file-filter="src/main/cpp/*" \
  --suppress=memsetClassFloat \
  --suppress="invalidFunctionArg:$top/src/main/cpp/realtime/spectrum.cpp" \
  --suppress="invalidFunctionArg:src/main/cpp/realtime/spectrum.cpp"; then
  failed+=(cppcheck)
fi

if [ ${#failed[@]} -ne 0 ]; then
  echo "quality: FAILED: ${failed[*]}"
  exit 1
fi
echo "quality: all gates clean"
