#!/usr/bin/env bash
# The conformance suite on every target CI can run. Each runner runs in a
# fresh process and fails unless every result equals the checked-in digests.
#
#   bash scripts/conformance.sh host        g++ and clang++ at -O0, -O2, -O3 and -O2 -march=native
#                                           (the library and alg-conformance only)
#   bash scripts/conformance.sh contracted  a build with -mfma -ffp-contract=fast must FAIL and name
#                                           the entry and field that changed (x86-64 with FMA only)
#   bash scripts/conformance.sh run BUILD_DIR [EMULATOR...]  alg-conformance of a build, timed
#   bash scripts/conformance.sh arm32       32-bit ARM cross build (g++-arm-linux-gnueabihf): its
#                                           native tests and alg-conformance under qemu-arm
#   bash scripts/conformance.sh wasm        wasm32 build with emscripten, alg-conformance under Node.js
#   bash scripts/conformance.sh java BUILD_DIR    the Java runner on the JVM with -Xcheck:jni
#   bash scripts/conformance.sh python BUILD_DIR  alglibrary.conformance()
#
# Builds go to build-conformance-*, build-arm32 and build-wasm. Every run prints
# "conformance TARGET: PASS|FAIL in N ms".
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=${ALG_JOBS:-$(nproc)}

now_ms() { date +%s%3N; }

# timed TARGET COMMAND...: runs a runner, shows its report, and one summary line.
# Standard error (the library's log lines) is shown only on a failure.
timed() {
    local target=$1 start rc=0 out err
    shift
    err=$(mktemp)
    start=$(now_ms)
    out=$("$@" 2>"$err") || rc=$?
    echo "$out"
    [ $rc -eq 0 ] || tail -n 40 "$err" >&2
    rm -f "$err"
    echo "conformance $target: $([ $rc -eq 0 ] && echo PASS || echo FAIL) in $(($(now_ms) - start)) ms"
    return $rc
}

run() {
    local build=$1
    shift
    timed "${ALG_CONFORMANCE_TARGET:-$(basename "$build")}" "$@" "$build/tools/conformance/alg-conformance"
}

# configure_runner BUILD_DIR CC CXX FLAGS [CMAKE_ARGS...]: the library and the runner only.
build_runner() {
    local build=$1 cc=$2 cxx=$3 flags=$4
    shift 4
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DALG_BUILD_TESTS=OFF \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" "$@" >/dev/null
    cmake --build "$build" -j "$jobs" --target alg-conformance >/dev/null
}

host() {
    local failures=0 compilers flags name
    for compilers in gcc:g++ clang:clang++; do
        for flags in "-O0" "-O2" "-O3" "-O2 -march=native"; do
            name=build-conformance-${compilers%%:*}$(echo "$flags" | tr -d ' =')
            build_runner "$name" "${compilers%%:*}" "${compilers##*:}" "$flags"
            ALG_CONFORMANCE_TARGET="x86-64 ${compilers##*:} $flags" run "$name" || failures=$((failures + 1))
        done
    done
    return $failures
}

contracted() {
    if ! grep -qw fma /proc/cpuinfo; then
        echo "contracted: this processor has no FMA; skipped"
        return 0
    fi
    local build=build-conformance-contracted out rc=0
    build_runner "$build" gcc g++ "-O2 -mfma" -DALG_FP_CONTRACT=fast
    out=$("$build/tools/conformance/alg-conformance" 2>/dev/null) || rc=$?
    echo "$out" | grep -v '^PASS'
    # It must fail, and its report must name an entry, a case and a field with both bit patterns.
    if [ $rc -ne 1 ] || ! echo "$out" | grep -Eq '^FAIL [a-z]+ [0-9a-f]{16}: entry [^ ]+, case [^ ]+: (field|a field among) .*expected .*actual '; then
        echo "contracted: a build with fused multiply-adds was not caught" >&2
        return 1
    fi
    echo "contracted: the build with fused multiply-adds FAILS, naming what changed"
}

arm32() {
    local build=${ALG_ARM32_BUILD:-$top/build-arm32}
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/arm-linux-gnueabihf.toolchain.cmake" >/dev/null
    cmake --build "$build" -j "$jobs" >/dev/null
    ctest --test-dir "$build" -L native --output-on-failure -j "$jobs" -E '^native\.conformance$'
    ALG_CONFORMANCE_TARGET="arm32 (qemu-arm)" run "$build" qemu-arm -L /usr/arm-linux-gnueabihf
}

wasm() {
    local build=${ALG_WASM_BUILD:-$top/build-wasm} jdk
    # Debian's emscripten finds its JavaScript tools through NODE_PATH when this node is not
    # Debian's own.
    export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
    jdk=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
    # One file (the wasm inside the script) that Node runs as it is; exit status from main.
    emcmake cmake -S . -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release -DALG_BUILD_TESTS=OFF \
        -DJAVA_INCLUDE_PATH="$jdk/include" -DJAVA_INCLUDE_PATH2="$jdk/include/linux" \
        "-DCMAKE_EXE_LINKER_FLAGS=-sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=node" \
        >/dev/null
    cmake --build "$build" -j "$jobs" --target alg-conformance >/dev/null
    timed "wasm32 (Node.js $(node --version))" node "$build/tools/conformance/alg-conformance.js"
}

java_runner() {
    local build=${1:-$top/build} jar
    jar=$(find "$build" -maxdepth 1 -name 'alglibrary*.jar' ! -name '*javadoc*' | head -n 1)
    timed "JVM -Xcheck:jni" java -Xcheck:jni -Djava.library.path="$build" -cp "$jar" \
        com.kolvantra.alglibrary.Conformance
}

python_runner() {
    local build=${1:-$top/build} python
    # The interpreter chosen for the build, else the system's (the first on the PATH may lack
    # the package's dependencies).
    python=$(sed -n 's/^ALG_PYTHON:FILEPATH=//p' "$build/CMakeCache.txt")
    [ -n "$python" ] || python=$(command -v /usr/bin/python3 || command -v python3)
    timed "Python" env ALGLIBRARY_LIBDIR="$build:$build/tools/conformance" PYTHONPATH="$top/python" \
        "$python" -m alglibrary conformance
}

case ${1:-} in
host) host ;;
contracted) contracted ;;
run) shift; run "$@" ;;
arm32) arm32 ;;
wasm) wasm ;;
java) shift; java_runner "$@" ;;
python) shift; python_runner "$@" ;;
*) sed -n '2,18p' "$0" >&2; exit 2 ;;
esac
