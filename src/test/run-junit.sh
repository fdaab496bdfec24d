#!/usr/bin/env bash
# Runs the JUnit 5 tests on a JVM with -Xcheck:jni. Fails when a test fails or
# when the JVM reports any JNI warning. The native library's standard error
# (its log lines) goes to a file whose path the tests read as alg.stderr.log.
# A library built with AddressSanitizer (ALG_SANITIZE) runs with its runtime
# preloaded into the JVM (and the child JVMs the tests start): every error of
# the library stays fatal; leak detection and the SIGSEGV handler are left to
# the JVM, which uses both for itself. REFUSER, the library that refuses a
# chosen allocation of the library when preloaded, is handed to the tests as
# the property alg.refuse.malloc. The library's log lines, silent on a desktop
# unless asked for, are asked for: a test checks them.
set -u
export ALGLIBRARY_LOG=1
java=$1 console=$2 classpath=$3 libdir=$4 log=$5 srcdir=$6 refuser=${7:-}
: >"$log"
asan=$(ldd "$libdir/libalglibrary.so" 2>/dev/null | awk '/libasan/ {print $3}')
if [ -n "$asan" ]; then
  export LD_PRELOAD=$asan
  export ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:halt_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  echo "run-junit: AddressSanitizer runtime $asan preloaded"
  refuser=  # the sanitizer's runtime owns malloc: no refusal can be preloaded
fi
# ALG_JVM_FLAGS: options of the JVM (native access, for JDK 24 and later).
read -r -a jvm_flags <<<"${ALG_JVM_FLAGS:-}"
# ALG_SOAK_CALLS sets the calls per entry of SoakTest (default 10000; 100000 is the full form).
"$java" -Xcheck:jni "${jvm_flags[@]}" -Djava.library.path="$libdir" -Dalg.stderr.log="$log" \
  ${ALG_SOAK_CALLS:+-Dalg.soak.calls=$ALG_SOAK_CALLS} \
  -Dalg.source.dir="$srcdir" ${refuser:+-Dalg.refuse.malloc=$refuser} \
  -jar "$console" --class-path "$classpath" --scan-class-path \
  --disable-banner --details=tree --fail-if-no-tests 2>>"$log" | tee "$log.out"
rc=${PIPESTATUS[0]}
if grep -E "WARNING in native method|FATAL ERROR in native method|JNI local refs" "$log" "$log.out"; then
  echo "run-junit: the JVM reported JNI warnings (see $log)" >&2
  rc=1
fi
if [ $rc -ne 0 ]; then
  echo "---- standard error of the JVM ----" >&2
  tail -n 100 "$log" >&2
fi
exit $rc
