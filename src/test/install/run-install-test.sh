#!/usr/bin/env bash
# The checks of the native caller's view, one mode per CTest test (see CMakeLists.txt):
#   includes HEADER            the header includes nothing but standard C headers
#   header STD HEADER SOURCE   SOURCE (which includes HEADER) compiles as STD, warnings as errors
#   changelog FILE             the CHANGELOG's latest entry is the project's version
#   tree BUILD_DIR             installs BUILD_DIR into ALG_PREFIX and checks the layout
#   cmake CONSUMER_DIR         builds and runs the consumer through find_package(alglibrary)
#   pkgconfig CONSUMER_SOURCE  builds and runs the consumer through pkg-config
#   exports                    every symbol the installed library exports (but the Java
#                              entries) is declared by the installed header for a C caller
# Settings come from the environment: ALG_CC ALG_CXX ALG_CMAKE ALG_PKG_CONFIG ALG_CFLAGS
# ALG_VERSION ALG_PREFIX ALG_LIBDIR ALG_WORK.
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
tree)
  rm -rf "$ALG_PREFIX"
  "$ALG_CMAKE" --install "$1" --prefix "$ALG_PREFIX" >/dev/null
  for f in "$ALG_LIBDIR/libalglibrary.so" include/alglibrary/alg_algorithm.h \
    share/java/alglibrary.jar share/java/alglibrary-javadoc.jar \
    "$ALG_LIBDIR/cmake/alglibrary/alglibraryConfig.cmake" \
    "$ALG_LIBDIR/cmake/alglibrary/alglibraryConfigVersion.cmake" \
    "$ALG_LIBDIR/pkgconfig/alglibrary.pc"; do
    [ -e "$ALG_PREFIX/$f" ] || fail "not installed: $f"
  done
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
