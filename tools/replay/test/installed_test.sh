#!/usr/bin/env bash
# `cmake --install` puts alg-replay into bin/ and its driver library and header beside the
# library's, and the installed tool replays a recording with the installed libraries.
set -euo pipefail
prefix=$1 libdir=$2 recording=$3
tool="$prefix/bin/alg-replay"
for f in bin/alg-replay "$libdir/libalgreplay.so" "$libdir/libalgreplay.so.0" \
  include/alglibrary/algreplay.h; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
for lib in libalglibrary.so.0 libalgreplay.so.0; do
  loaded=$(ldd "$tool" | awk -v lib=$lib '$1 == lib { print $3 }')
  [ "$(realpath "$loaded")" = "$(realpath "$prefix/$libdir/$lib")" ] ||
    { ldd "$tool" >&2; echo "alg-replay does not load the installed $lib" >&2; exit 1; }
done
"$tool" --version
"$tool" "$recording" | grep -q '^windows evaluated  *118$'
echo "installed alg-replay replays $(basename "$recording")"
# Without FILE it replays the installed copies of the bundled runs (their licence beside them).
[ -e "$prefix/share/alglibrary/data/README.md" ] || { echo "not installed: the data's README" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
(cd "$dir" && "$tool") | grep -qE '^windows evaluated  *118  *116$'
[ -s "$dir/alg-replay-S001R01.png" ] || { echo "no chart of the bundled run" >&2; exit 1; }
echo "installed alg-replay replays the installed bundled runs"
