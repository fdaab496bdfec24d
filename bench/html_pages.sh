#!/usr/bin/env bash
# Sizes of alg-replay's pages and their load-to-ready times in headless chromium on one core
# (taskset -c 0): a 1 h and a 24 h recording, and the index of a 500-recording study.
#   bash bench/html_pages.sh BUILD_DIR [WORK_DIR]
# Needs chromium, node and the page tests' packages (ctest -R replay.pages installs them).
set -euo pipefail
build=$(cd "$1" && pwd)
work=${2:-$(mktemp -d)}
mkdir -p "$work/study"
cd "$work"
"$build/gen-recording" edf 3600 250 hour.edf
"$build/gen-recording" edf 86400 250 day.edf
"$build/alg-replay" hour.edf --html hour.html >/dev/null
"$build/alg-replay" day.edf --html day.html >/dev/null
"$build/gen-recording" csv 60 250 study/r000.csv
for i in $(seq 1 499); do cp study/r000.csv "study/r$(printf %03d "$i").csv"; done
"$build/alg-replay" --batch out --html --jobs 4 study >/dev/null
echo -e "page\tbytes\tready_ms\tproblems"
for page in hour.html day.html out/index.html; do
  taskset -c 0 node "$build/html-test/pages.mjs" ready "$work/$page"
done
