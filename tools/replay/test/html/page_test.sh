#!/usr/bin/env bash
# The pages in a real browser: Debian's chromium, headless, driven by playwright-core (from
# the npm registry, pinned by package-lock.json; it never downloads a browser of its own).
#   page_test.sh ALG_REPLAY GEN_RECORDING DATA_DIR WORK_DIR
# Exit 77 (skipped) where chromium, node or npm is missing. Screenshots of a recording's page
# and a study's index are left in WORK_DIR/artefacts.
set -euo pipefail
tool=$1 gen=$2 data=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
chromium=${ALG_CHROMIUM:-chromium}
for need in "$chromium" node npm; do
  command -v "$need" >/dev/null || { echo "skipped: $need not found (scripts/install-deps.sh test)"; exit 77; }
done
mkdir -p "$work"
# The driver's packages, installed again only when the lock file changed.
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
cp "$here/pages.mjs" "$work/"
pages=$work/pages
rm -rf "$pages"
mkdir -p "$pages/study/sub"
cd "$pages"

"$tool" --channels Fp1.,Fp2. "$data/S001R01.edf" --annotations "$data/S001R01.edf" \
  --html short.html --json short.json >/dev/null
# An hour with a hypnogram and spindles scored: stages by epoch, a spindle every 40 s.
"$gen" edf 3600 250 night.edf
{
  echo "onset,duration,description"
  for ((e = 0; e < 120; e++)); do
    case $((e / 20)) in 0) s=W ;; 1) s=N1 ;; 2 | 3) s=N2 ;; 4) s=N3 ;; *) s=REM ;; esac
    echo "$((e * 30)),30,Sleep stage $s"
  done
  for ((t = 600; t < 3000; t += 40)); do echo "$t.5,1.2,spindle"; done
} >night.csv
"$tool" night.edf --annotations night.csv --html night.html --json night.json >/dev/null

# A study: good recordings, one named to inject markup, one that fails with a message.
cp "$data/S001R01.edf" "$data/S001R02_repaired.edf" study/
"$gen" csv 300 250 study/plain.csv
"$gen" csv 200 250 'study/sub/<img src=x onerror=alert(1)>.csv'
echo garbage >'study/sub/<i>bad.csv'
status=0
"$tool" --batch out --html --jobs 2 study >/dev/null 2>&1 || status=$?
[ "$status" = 1 ] || { echo "FAILED: the study's exit status $status, not 1 (one failed)"; exit 1; }
mv out study-out && rm -rf study && mv study-out study

node "$work/pages.mjs" check "$pages" "$work/artefacts"
