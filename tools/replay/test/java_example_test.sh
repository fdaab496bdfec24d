#!/usr/bin/env bash
# The Java example and alg-replay print the same summary of the same frame log,
# in both layouts, rounded and bit for bit (--exact). The ratio-analysis rows
# and the sleep detector's accepted spindles (read from its state) have no Java
# entry and are left out of the comparison.
set -euo pipefail
tool=$1 java=$2 classpath=$3 libdir=$4 data=$5
read -r -a jvm_flags <<<"${ALG_JVM_FLAGS:-}"  # native access, for JDK 24 and later
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for layout in main rv7345; do
  "$tool" --layout "$layout" --encode "$dir/run1.log" "$data/S001R01.edf" >/dev/null
  for mode in "" --exact; do
    "$tool" --layout "$layout" $mode "$dir/run1.log" | grep -v -e '^TBR ' -e '^spindles accepted ' -e '^spindle median ' >"$dir/tool.txt"
    "$java" -Xcheck:jni "${jvm_flags[@]}" -cp "$classpath" -Djava.library.path="$libdir" \
      Replay --layout "$layout" $mode "$dir/run1.log" >"$dir/java.txt" 2>"$dir/java.err"
    if grep -E "WARNING in native method|FATAL ERROR in native method" "$dir/java.err"; then
      echo "java example: JNI warnings" >&2
      exit 1
    fi
    diff -u "$dir/tool.txt" "$dir/java.txt"
    echo "layout $layout ${mode:-rounded}: $(wc -l <"$dir/tool.txt") summary lines equal"
  done
done
