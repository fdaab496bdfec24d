#!/usr/bin/env bash
# Reliability checks beyond the test suite. CI runs each of them; longer runs
# are the same commands with larger figures.
#
#   bash scripts/reliability.sh fuzz [SECONDS]        every libFuzzer harness for SECONDS each
#                                                     (default 60; build in build-fuzz, clang);
#                                                     fails when one makes fewer than 10,000
#                                                     executions per minute
#   bash scripts/reliability.sh valgrind [BUILD_DIR]  native test executables and the replay
#                                                     tests (with the tool runs) under memcheck
#   bash scripts/reliability.sh arm64 [BUILD_DIR]     ARM64 cross build, its native tests under
#                                                     qemu-user, and its alg-trace output compared
#                                                     with that of BUILD_DIR (the x86-64 build)
#   bash scripts/reliability.sh soak [BUILD_DIR] [CALLS]  the JVM soak test, CALLS per entry
#                                                     (default 100000, the full form)
#   bash scripts/reliability.sh imports [LIBRARY]     the built library imports no transcendental
#                                                     function (default build/libalglibrary.so)
#   bash scripts/reliability.sh nudged [BUILD_DIR]    alg-trace's output is the same with every
#                                                     maths library result moved by one ulp
#   bash scripts/reliability.sh log10 [BUILD_DIR] [INPUTS]  log10 against MPFR on INPUTS inputs
#                                                     over every binade (default 1000000000)
#
# BUILD_DIR defaults to build, as made by scripts/test.sh. The fuzz and ARM64
# builds go to build-fuzz and build-arm64 (ALG_FUZZ_BUILD, ALG_ARM64_BUILD).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc)

fuzz() {
    local seconds=${1:-60} build=${ALG_FUZZ_BUILD:-$top/build-fuzz}
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DALG_BUILD_FUZZ=ON -DALG_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$jobs"
    mkdir -p "$build/artifacts"
    for seeds in fuzz/corpus/*/; do
        local name
        name=$(basename "$seeds")
        # New inputs go to a scratch corpus in the build; the seeds in the tree stay as they are.
        mkdir -p "$build/corpus/$name"
        "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
            -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
            "$build/corpus/$name" "$seeds" 2>"$build/fuzz_$name.log" ||
            { tail -n 60 "$build/fuzz_$name.log"; echo "fuzz_$name failed" >&2; return 1; }
        # A harness that is slow explores little: each must keep up 10,000 executions a minute.
        local runs need=$((10000 * seconds / 60))
        runs=$(awk '/^stat::number_of_executed_units:/ {print $2}' "$build/fuzz_$name.log")
        echo "fuzz_$name: ${runs:-?} executions in ${seconds}s (at least $need required)"
        if [ "${runs:-0}" -lt "$need" ]; then
            echo "fuzz_$name: too slow" >&2
            return 1
        fi
    done
}

valgrind_tests() {
    local build=${1:-$top/build} t
    for t in "$build"/src/test/test_*; do
        [ -x "$t" ] || continue
        # The MPFR comparisons take 20000 inputs here instead of ten million.
        ALG_MATH_TEST_INPUTS=20000 valgrind --quiet --error-exitcode=1 --leak-check=full \
            --errors-for-leak-kinds=definite,indirect "$t" --gtest_brief=1 >"$t.valgrind.log" 2>&1 ||
            { tail -n 60 "$t.valgrind.log"; echo "valgrind: $(basename "$t") failed" >&2; return 1; }
        echo "valgrind: $(basename "$t") clean"
    done
    # The replay tests with every alg-replay they start (through sh) under memcheck too; the
    # two-hour recordings are left to the plain and sanitizer runs, and the refused
    # allocations too (memcheck's own malloc takes the place of the preloaded refuser).
    # Four shards side by side: each tool run starts two processes under memcheck.
    t=$build/tools/replay/test/test_replay_tool
    [ -x "$t" ] || return 0
    local shards=$((jobs < 4 ? jobs : 4)) i pids=()
    for ((i = 0; i < shards; ++i)); do
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i valgrind --quiet --error-exitcode=1 \
            --leak-check=full --errors-for-leak-kinds=definite,indirect --trace-children=yes \
            --trace-children-skip='*/ls,*/rm,*/cp,*/cat' "$t" --gtest_brief=1 \
            --gtest_filter='-Outputs.InterruptedEncodeLeavesNoFile:Outputs.TwoHourChartStaysReadable:Errors.EachRefusedLibraryAllocationIsOutOfMemory' \
            >"$t.valgrind-$i.log" 2>&1 &
        pids+=($!)
    done
    for i in "${!pids[@]}"; do
        wait "${pids[$i]}" ||
            { tail -n 60 "$t.valgrind-$i.log"; echo "valgrind: $(basename "$t") failed" >&2; return 1; }
    done
    echo "valgrind: $(basename "$t") clean (with the alg-replay runs it starts)"
}

arm64() {
    local host=${1:-$top/build} build=${ALG_ARM64_BUILD:-$top/build-arm64}
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/aarch64-linux-gnu.toolchain.cmake" >/dev/null
    cmake --build "$build" -j "$jobs"
    ctest --test-dir "$build" -L native --output-on-failure -j "$jobs"
    "$host/tools/trace/alg-trace" >"$build/trace-x86_64.txt"
    qemu-aarch64 -L /usr/aarch64-linux-gnu "$build/tools/trace/alg-trace" >"$build/trace-aarch64.txt"
    same_trace arm64 "$build/trace-x86_64.txt" "$build/trace-aarch64.txt" \
        "differ from x86-64" "equal x86-64's"
}

# same_trace CHECK EXPECTED ACTUAL WHAT_IF_DIFFERENT WHAT_IF_SAME: compares two
# alg-trace outputs, showing the first differences and their count.
same_trace() {
    local check=$1 expected=$2 actual=$3
    if ! cmp -s "$expected" "$actual"; then
        diff "$expected" "$actual" | head -n 40
        echo "$check: $(diff "$expected" "$actual" | grep -c '^<') of $(wc -l <"$expected")" \
            "traced values $4" >&2
        return 1
    fi
    echo "$check: all $(wc -l <"$expected") traced values $5"
}

soak() {
    local build=${1:-$top/build} calls=${2:-100000}
    ALG_SOAK_CALLS=$calls ctest --test-dir "$build" -R '^java\.junit$' --output-on-failure
}

# The maths library functions the built library must not import: their last
# bits differ between platforms. The library computes its own correctly
# rounded values instead (src/main/cpp/math).
forbidden_imports() {
    local f
    for f in log10 log log2 log1p exp exp2 expm1 pow sin cos sincos tan atan atan2 hypot cbrt; do
        echo "$f"
        echo "${f}f"
    done
}

imports() {
    local library=${1:-$top/build/libalglibrary.so} found
    found=$(nm -D --undefined-only "$library" | awk '{print $NF}' | sed 's/@.*//' |
        grep -Fxf <(forbidden_imports) || true)
    if [ -n "$found" ]; then
        echo "imports: $library imports" $found >&2
        return 1
    fi
    echo "imports: $library imports none of the $(forbidden_imports | wc -l) transcendental functions"
}

nudged() {
    local build=${1:-$top/build}
    local shim=$build/tools/nudged-libm/libnudged-libm.so probe=$build/tools/nudged-libm/nudged-libm-probe
    # First make sure the shim really moves the results it is meant to move.
    if [ "$("$probe")" = "$(LD_PRELOAD=$shim "$probe")" ]; then
        echo "nudged: the LD_PRELOAD library has no effect on $probe" >&2
        return 1
    fi
    "$build/tools/trace/alg-trace" >"$build/trace-plain.txt"
    LD_PRELOAD=$shim "$build/tools/trace/alg-trace" >"$build/trace-nudged.txt"
    same_trace nudged "$build/trace-plain.txt" "$build/trace-nudged.txt" \
        "follow the maths library's last bit" "unchanged by a nudged maths library"
}

log10_long() {
    local build=${1:-$top/build} inputs=${2:-1000000000}
    ALG_MATH_TEST_INPUTS=$inputs ALG_MATH_TEST_THREADS=${ALG_MATH_TEST_THREADS:-$jobs} \
        "$build/src/test/test_math" --gtest_filter='Log10.SweepOfEveryBinadeAgreesWithMpfr'
}

case ${1:-} in
fuzz) shift; fuzz "$@" ;;
valgrind) shift; valgrind_tests "$@" ;;
arm64) shift; arm64 "$@" ;;
soak) shift; soak "$@" ;;
imports) shift; imports "$@" ;;
nudged) shift; nudged "$@" ;;
log10) shift; log10_long "$@" ;;
*) sed -n '2,23p' "$0" >&2; exit 2 ;;
esac
