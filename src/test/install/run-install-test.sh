#!/usr/bin/env bash
# The checks of the native caller's view, one mode per CTest test (see CMakeLists.txt):
#   includes HEADER            the header includes nothing but standard C headers
#   header STD HEADER SOURCE   SOURCE (which includes HEADER) compiles as STD, warnings as errors
#   changelog FILE             the CHANGELOG's latest entry is the project's version
#   versions JAVA JAR SOURCE_DIR PYTHON PYTHON_DIR   (JAVA, PYTHON: empty to leave them out)
#                              everything installed that carries a version carries the
#                              project's: SONAMEs, pkg-config and CMake package files, the jar's
#                              manifest, every --version line (programs, Java, Python), and the
#                              Python package of SOURCE_DIR/python; the README shows the line
#   tree SOURCE_DIR            builds a copy of SOURCE_DIR, installs it into ALG_PREFIX, deletes
#                              the copy and checks the layout
#   jar JAVA                   the installed jar runs with the installed library, its log
#                              lines silent unless ALGLIBRARY_LOG asks for them
#   programs                   every installed program starts from the install alone
#   demo README                the installed alg-replay's default run prints the README's sample
#   readme README              the README's C snippets, compiled and run as written
#   cmake CONSUMER_DIR         builds and runs the consumer through find_package(alglibrary)
#   pkgconfig CONSUMER_SOURCE  builds and runs the consumer through pkg-config
#   exports                    every symbol the installed library exports (but the Java
#                              entries) is declared by the installed header for a C caller
# Settings come from the environment: ALG_CC ALG_CXX ALG_CMAKE ALG_PKG_CONFIG ALG_CFLAGS
# ALG_VERSION ALG_PREFIX ALG_LIBDIR ALG_WORK, ALG_CONFIGURE (options of the copy's build) and
# ALG_JVM_FLAGS.
set -euo pipefail
mode=$1
shift
fail() { echo "run-install-test: $*" >&2; exit 1; }
read -r -a cflags <<<"${ALG_CFLAGS:-}"
c_warnings=(-pedantic -Wall -Wextra -Wconversion -Wstrict-prototypes -Werror)

pkg_config() {
  [ -n "${ALG_PKG_CONFIG:-}" ] || fail "pkg-config not found"
  PKG_CONFIG_PATH="$ALG_PREFIX/$ALG_LIBDIR/pkgconfig" PKG_CONFIG_LIBDIR= "$ALG_PKG_CONFIG" "$@"
}

case $mode in
includes)
  header=$1
  standard='assert|complex|ctype|errno|fenv|float|inttypes|iso646|limits|locale|math|setjmp'
  standard+='|signal|stdalign|stdarg|stdatomic|stdbool|stddef|stdint|stdio|stdlib|stdnoreturn'
  standard+='|string|tgmath|threads|time|uchar|wchar|wctype'
  bad=$(grep -nE '^[[:space:]]*#[[:space:]]*include' "$header" |
    grep -vE "<($standard)\.h>" || true)
  [ -z "$bad" ] || fail "$header includes more than standard C headers:"$'\n'"$bad"
  ;;
header)
  std=$1 header=$2 source=$3
  inc=$(dirname "$header")
  if [[ $std == c++* ]]; then
    "$ALG_CXX" -std="$std" -x c++ -pedantic -Wall -Wextra -Wconversion -Werror \
      -I"$inc" -fsyntax-only "$source"
  else
    "$ALG_CC" -std="$std" -x c "${c_warnings[@]}" -I"$inc" -fsyntax-only "$source"
  fi
  ;;
changelog)
  latest=$(grep -m1 -oE '^## \[?[0-9]+\.[0-9]+\.[0-9]+' "$1" | grep -oE '[0-9.]+$' || true)
  [ "$latest" = "$ALG_VERSION" ] ||
    fail "latest entry of $1 is '${latest}', the project's version is $ALG_VERSION"
  ;;
versions)
  java=$1 jar=$2 source=$3 python=$4 site=${5:-}
  [ "$java" != - ] || java=""  # "-": none
  [ "$python" != - ] || python=""
  major=${ALG_VERSION%%.*} bad=()
  same() {  # same WHAT VALUE: VALUE is the project's version
    [ "$2" = "$ALG_VERSION" ] || bad+=("$1 says '$2'")
  }
  lib="$ALG_PREFIX/$ALG_LIBDIR"
  for so in "$lib"/lib{alglibrary,algconformance,algreplay}.so; do
    [ -e "$so" ] || continue
    name=$(basename "$so")
    soname=$(readelf -d "$so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = "$name.$major" ] || bad+=("the SONAME of $name is '$soname'")
    real=$(basename "$(readlink -f "$so")")
    same "the file name of $name" "${real#"$name".}"
  done
  for pc in "$lib"/pkgconfig/*.pc; do
    same "$(basename "$pc")" "$(pkg_config --modversion "$(basename "$pc" .pc)")"
  done
  for config in "$lib"/cmake/*/*ConfigVersion.cmake; do
    same "$(basename "$config")" "$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$config")"
  done
  manifest="$ALG_WORK/versions-manifest"
  rm -rf "$manifest"
  mkdir -p "$manifest"
  (cd "$manifest" && "$jar" xf "$ALG_PREFIX/share/java/alglibrary.jar" META-INF/MANIFEST.MF)
  same "the jar's Implementation-Version" \
    "$(sed -n 's/^Implementation-Version: *//p' "$manifest/META-INF/MANIFEST.MF" | tr -d '\r')"
  # Every --version line: "alglibrary VERSION conformance DIGEST", one digest for all.
  lines=()
  for program in "$ALG_PREFIX"/bin/*; do
    lines+=("$(basename "$program")=$(env -u LD_LIBRARY_PATH "$program" --version 2>&1 | tail -n 1)")
  done
  if [ -n "$java" ]; then
    read -r -a jvm_flags <<<"${ALG_JVM_FLAGS:-}"
    lines+=("java Conformance=$("$java" "${jvm_flags[@]}" -cp "$ALG_PREFIX/share/java/alglibrary.jar" \
      -Djava.library.path="$lib" com.kolvantra.alglibrary.Conformance --version 2>&1)")
  fi
  if [ -n "$python" ]; then
    lines+=("python3 -m alglibrary=$(env -u ALGLIBRARY_LIBDIR PYTHONDONTWRITEBYTECODE=1 \
      PYTHONPATH="$ALG_PREFIX/$site" "$python" -m alglibrary --version 2>&1)")
    same "the installed Python package" "$(PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$ALG_PREFIX/$site" \
      "$python" -c 'import alglibrary; print(alglibrary.__version__)' 2>&1)"
    same "the source tree's Python package" "$(PYTHONDONTWRITEBYTECODE=1 \
      PYTHONPATH="$source/python" "$python" -c 'import alglibrary; print(alglibrary.__version__)' 2>&1)"
  fi
  first=${lines[0]#*=}
  for line in "${lines[@]}"; do
    what=${line%%=*} out=${line#*=}
    [[ $out =~ ^alglibrary\ ([^ ]+)\ conformance\ [0-9a-f]{16}$ ]] ||
      { bad+=("$what --version printed '$out'"); continue; }
    same "$what --version" "${BASH_REMATCH[1]}"
    [ "$out" = "$first" ] || bad+=("$what --version printed '$out', ${lines[0]%%=*} '$first'")
  done
  grep -qxF "$first" "$source/README.md" || bad+=("the README has no line '$first'")
  [ ${#bad[@]} -eq 0 ] || fail "the project's version is $ALG_VERSION, but"$'\n'"$(printf '  %s\n' "${bad[@]}")"
  echo "run-install-test: ${#lines[@]} --version lines and every installed file say $ALG_VERSION"
  ;;
tree)
  # Built from a copy of the source tree, which is deleted before anything uses the install:
  # nothing installed may depend on the sources.
  source=$1 copy="$ALG_WORK/source-copy"
  rm -rf "$ALG_PREFIX" "$copy"
  mkdir -p "$copy/src"
  tar -C "$source" --exclude='./build*' --exclude=./.git --exclude=__pycache__ -cf - . |
    tar -C "$copy/src" -xf -
  read -r -a configure <<<"${ALG_CONFIGURE:-}"
  jobs=$(nproc)
  [ "$jobs" -le 8 ] || jobs=8
  "$ALG_CMAKE" -S "$copy/src" -B "$copy/build" -DALG_BUILD_TESTS=OFF -DCMAKE_C_COMPILER="$ALG_CC" \
    -DCMAKE_CXX_COMPILER="$ALG_CXX" "${configure[@]}" >"$ALG_WORK/source-copy.log" 2>&1 &&
    "$ALG_CMAKE" --build "$copy/build" -j "$jobs" >>"$ALG_WORK/source-copy.log" 2>&1 &&
    "$ALG_CMAKE" --install "$copy/build" --prefix "$ALG_PREFIX" >>"$ALG_WORK/source-copy.log" 2>&1 ||
    { tail -n 30 "$ALG_WORK/source-copy.log" >&2; fail "the source copy did not build and install"; }
  rm -rf "$copy"
  for f in "$ALG_LIBDIR/libalglibrary.so" include/alglibrary/alg_algorithm.h \
    share/java/alglibrary.jar share/java/alglibrary-javadoc.jar \
    "$ALG_LIBDIR/cmake/alglibrary/alglibraryConfig.cmake" \
    "$ALG_LIBDIR/cmake/alglibrary/alglibraryConfigVersion.cmake" \
    "$ALG_LIBDIR/pkgconfig/alglibrary.pc"; do
    [ -e "$ALG_PREFIX/$f" ] || fail "not installed: $f"
  done
  ;;
jar)
  # The installed jar loads the installed library: a fresh process's first free slot is 0.
  java=$1 check="$ALG_WORK/JarCheck.java"
  cat >"$check" <<'JAVA'
import com.kolvantra.alglibrary.NativeLib;
public class JarCheck {
    public static void main(String[] args) {
        System.out.println(NativeLib.VERSION + " " + NativeLib.addDevice("installed") + " "
                + NativeLib.deleteDevice("installed"));
    }
}
JAVA
  read -r -a jvm_flags <<<"${ALG_JVM_FLAGS:-}"
  jar_check() {  # jar_check STDERR_FILE [VARIABLE=VALUE]: runs JarCheck, prints its output
    env -u ALGLIBRARY_LOG "${@:2}" "$java" -Xcheck:jni "${jvm_flags[@]}" \
      -cp "$ALG_PREFIX/share/java/alglibrary.jar" -Djava.library.path="$ALG_PREFIX/$ALG_LIBDIR" \
      "$check" 2>"$1" || { cat "$1" >&2; fail "the installed jar did not run"; }
  }
  quiet="$ALG_WORK/jar-check.err" asked="$ALG_WORK/jar-check-asked.err"
  out=$(jar_check "$quiet")
  [ "$out" = "$ALG_VERSION 0 0" ] || fail "the installed jar printed '$out', expected '$ALG_VERSION 0 0'"
  # addDevice and deleteDevice log the name at error priority: on a desktop only when asked.
  ! grep -q 'addDevice.* installed$' "$quiet" ||
    fail "the library logged without ALGLIBRARY_LOG:"$'\n'"$(cat "$quiet")"
  jar_check "$asked" ALGLIBRARY_LOG=1 >/dev/null
  grep -q 'addDevice.* installed$' "$asked" && grep -q 'deleteDevice.* installed$' "$asked" ||
    fail "ALGLIBRARY_LOG=1 did not show the library's log lines:"$'\n'"$(cat "$asked")"
  ;;
programs)
  # Each program in bin/ runs with the loader's defaults only: no LD_LIBRARY_PATH, no build tree.
  n=0
  for program in "$ALG_PREFIX"/bin/*; do
    out=$(env -u LD_LIBRARY_PATH "$program" --version 2>&1) ||
      fail "the installed $(basename "$program") did not start:"$'\n'"$out"
    grep -q "^alglibrary $ALG_VERSION conformance " <<<"$out" ||
      fail "the installed $(basename "$program") --version printed:"$'\n'"$out"
    n=$((n + 1))
  done
  [ "$n" -gt 0 ] || fail "no program installed in $ALG_PREFIX/bin"
  env -u LD_LIBRARY_PATH "$ALG_PREFIX/bin/alg-conformance" >/dev/null ||
    fail "the installed alg-conformance did not pass"
  echo "run-install-test: the $n installed programs start from the install alone"
  ;;
demo)
  # The README's sample summary is what the default run prints, line for line: the results are
  # the same bits on every machine and the charts are named relative to the working folder.
  readme=$1 dir="$ALG_WORK/demo"
  tool="$ALG_PREFIX/bin/alg-replay"
  if [ ! -e "$tool" ]; then
    echo "run-install-test: alg-replay is not installed, the README's sample is not checked"
    exit 0
  fi
  sample=$(awk '/^```/ { if (inside) exit; open = !open; first = open; next }
                first { first = 0; inside = /^alg-replay summary/ } inside' "$readme")
  [ -n "$sample" ] || fail "no sample summary (a block opening with 'alg-replay summary') in $readme"
  rm -rf "$dir"
  mkdir -p "$dir"
  out=$(cd "$dir" && env -u LD_LIBRARY_PATH "$tool") || fail "the installed alg-replay failed"
  diff <(echo "$sample") <(echo "$out") >&2 ||
    fail "the README's sample summary (<) differs from alg-replay's default run (>)"
  ;;
readme)
  # The README's C programs (```c blocks opening with "/* NAME.c: ...") and the CMake project
  # ("# CMakeLists.txt: ..."), then its shell blocks that compile them with pkg-config, exactly
  # as written but for the install prefix /opt/alglibrary, which is the test's.
  readme=$1 dir="$ALG_WORK/readme"
  rm -rf "$dir"
  mkdir -p "$dir"
  blocks() {  # every fenced block: its language on the first line, then its body; NUL after each
    awk '/^```/ { if (inside) { inside = 0; printf "%c", 0 } else { inside = 1; print substr($0, 4) }; next }
         inside' "$readme"
  }
  n=0
  while IFS= read -r -d '' b; do
    lang=${b%%$'\n'*} body=${b#*$'\n'}
    first=${body%%$'\n'*}
    n=$((n + 1))
    if [ "$lang" = c ] && [[ $first =~ ^/\*\ ([a-z_]+\.c): ]]; then
      printf '%s' "$body" >"$dir/${BASH_REMATCH[1]}"
    elif [ "$lang" = cmake ] && [[ $first == "# CMakeLists.txt:"* ]]; then
      mkdir -p "$dir/cmake"
      printf '%s' "$body" >"$dir/cmake/CMakeLists.txt"
    elif [ "$lang" = sh ] && grep -q 'pkg-config' <<<"$body" && grep -qE '^(cc|\./)' <<<"$body"; then
      printf '%s' "$body" >"$dir/commands-$n.sh"
    fi
  done < <(blocks)
  [ -f "$dir/app.c" ] && [ -f "$dir/replay.c" ] && [ -f "$dir/cmake/CMakeLists.txt" ] ||
    fail "the README's snippets app.c, replay.c and CMakeLists.txt were not all found"
  ls "$dir"/commands-*.sh >/dev/null 2>&1 || fail "no shell block with pkg-config in the README"
  cd "$dir"
  out=""
  for commands in commands-*.sh; do
    if grep -q algreplay "$commands" && [ ! -e "$ALG_PREFIX/$ALG_LIBDIR/pkgconfig/algreplay.pc" ]; then
      echo "run-install-test: the replay library is not installed, its snippet is skipped"
      continue
    fi
    sed -i "s#/opt/alglibrary/lib#$ALG_PREFIX/$ALG_LIBDIR#g; s#/opt/alglibrary#$ALG_PREFIX#g" "$commands"
    out+=$(bash -euo pipefail "$commands")$'\n'
  done
  cp app.c cmake/
  "$ALG_CMAKE" -S cmake -B cmake/build -DCMAKE_PREFIX_PATH="$ALG_PREFIX" -DCMAKE_C_COMPILER="$ALG_CC" >/dev/null
  "$ALG_CMAKE" --build cmake/build >/dev/null
  out+=$(cmake/build/app)$'\n'
  # The sample standard deviation of 1, 3, 5 is 2; the bundled eyes-open run has 118 windows.
  [ "$(grep -c '^mean 3, standard deviation 2$' <<<"$out")" = 2 ] ||
    fail "app.c did not print 'mean 3, standard deviation 2' twice:"$'\n'"$out"
  if [ -e "$ALG_PREFIX/$ALG_LIBDIR/pkgconfig/algreplay.pc" ]; then
    grep -qE '^windows evaluated +118$' <<<"$out" ||
      fail "replay.c did not replay S001R01.edf:"$'\n'"$out"
  fi
  echo "run-install-test: the README's C snippets build and run with pkg-config and CMake"
  ;;
cmake)
  build="$ALG_WORK/consumer-cmake"
  rm -rf "$build"
  "$ALG_CMAKE" -S "$1" -B "$build" -DCMAKE_PREFIX_PATH="$ALG_PREFIX" \
    -DCMAKE_C_COMPILER="$ALG_CC" -DCMAKE_C_FLAGS="${ALG_CFLAGS:-}" \
    -DALG_EXPECTED_VERSION="$ALG_VERSION" >/dev/null
  "$ALG_CMAKE" --build "$build" >/dev/null
  "$build/consumer"
  ;;
pkgconfig)
  version=$(pkg_config --modversion alglibrary)
  [ "$version" = "$ALG_VERSION" ] || fail "alglibrary.pc says $version, expected $ALG_VERSION"
  read -r -a flags <<<"$(pkg_config --cflags --libs alglibrary)"
  libdir=$(pkg_config --variable=libdir alglibrary)
  exe="$ALG_WORK/consumer-pkgconfig"
  "$ALG_CC" -std=c99 "${c_warnings[@]}" "${cflags[@]}" "$1" "${flags[@]}" \
    -Wl,-rpath,"$libdir" -o "$exe"
  "$exe"
  ;;
exports)
  lib="$ALG_PREFIX/$ALG_LIBDIR/libalglibrary.so"
  # Linker-defined markers that some toolchains list among the dynamic symbols, and the
  # sanitizers' instrumentation symbols of a sanitizer build.
  markers='^(_init|_fini|__bss_start|_edata|_end)$|^__(odr_asan|asan|ubsan|lsan|sancov)'
  names=$(nm -D --defined-only "$lib" | awk '{print $NF}' | grep -vE "$markers" |
    grep -v '^Java_' | sort -u)
  # Of C++ names only the standard library's template instances may show (libstdc++ gives
  # namespace std default visibility; unoptimised builds keep such instances out of line).
  mangled=$(grep '^_Z' <<<"$names" | grep -vE '^_Z(N[KVR]*)?S[tabsiod]' | c++filt || true)
  [ -z "$mangled" ] || fail "C++ symbols exported (give them hidden visibility):"$'\n'"$mangled"
  names=$(grep -v '^_Z' <<<"$names")
  [ -n "$names" ] || fail "$lib exports no C symbol"
  src="$ALG_WORK/exports_declared.c"
  {
    echo '#include <alglibrary/alg_algorithm.h>'
    echo 'int main(void) {'
    sed 's/.*/    (void)\&&;/' <<<"$names"
    echo '    return 0;'
    echo '}'
  } >"$src"
  read -r -a flags <<<"$(pkg_config --cflags alglibrary)"
  "$ALG_CC" -std=c99 "${c_warnings[@]}" "${flags[@]}" -fsyntax-only "$src"
  echo "run-install-test: $(wc -l <<<"$names") exported C names declared"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
