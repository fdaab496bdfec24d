#!/usr/bin/env bash
# `cmake --install` puts alg-replay into bin/, and the installed tool replays a recording
# with the installed library.
set -euo pipefail
prefix=$1 libdir=$2 recording=$3
tool="$prefix/bin/alg-replay"
[ -x "$tool" ] || { echo "not installed: bin/alg-replay" >&2; exit 1; }
loaded=$(ldd "$tool" | awk '$1 == "libalglibrary.so.0" { print $3 }')
[ "$(realpath "$loaded")" = "$(realpath "$prefix/$libdir/libalglibrary.so.0")" ] ||
  { ldd "$tool" >&2; echo "alg-replay does not load the installed library" >&2; exit 1; }
"$tool" --version
"$tool" "$recording" | grep -q '^windows evaluated  *118$'
echo "installed alg-replay replays $(basename "$recording")"
