#!/usr/bin/env bash
# The replay's outputs stay what they were before it streamed: each case's --exact summary,
# --csv and --json (and --encode) are compared with SHA-256 digests of the outputs that the
# whole-recording tool (commit 7cb45a5) wrote for the same input. The inputs are the bundled
# recordings and synthetic ones of gen-recording (long, resampled, each channel at its own
# rate, CSV with a time column, with gaps, without a time column, a frame log).
# Usage: same_outputs_test.sh ALG_REPLAY GEN_RECORDING DATA_DIR [--print]
set -euo pipefail
tool=$1 gen=$2 data=$3 print=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The bundled recordings by relative name: the JSON names each input as it was given.
cp "$data/S001R01.edf" "$data/S001R02_repaired.edf" .

"$gen" edf 10800 250 long.edf
"$gen" edf 1800 500 r500.edf
"$gen" edf 1200 256,500 mixed.edf
"$gen" csv 1800 256 r256.csv
"$gen" csv 600 2000 r2000.csv
"$gen" csv 600 250 plain.csv
awk -F, -v OFS=, 'NR > 1 && NR % 7919 < 3 { $3 = "" } { print }' plain.csv > gaps.csv
"$gen" csv 600 512 r512.csv
cut -d, -f2,3 r512.csv > notime.csv

# name | arguments (the frame log is bundled-open's --encode output)
cases=(
  "bundled-open|--channels Fp1.,Fp2. S001R01.edf --encode out.log"
  "bundled-closed|--channels Fp1.,Fp2. S001R02_repaired.edf"
  "frame-log|out.log"
  "long-edf|long.edf"
  "edf-500|r500.edf"
  "edf-mixed-rates|mixed.edf"
  "csv-256-time|r256.csv"
  "csv-2000-time|r2000.csv"
  "csv-gaps|--fill-gaps 5 gaps.csv"
  "csv-rate|--rate 512 notime.csv"
  "two-files|--channels Fp1.,Fp2. S001R01.edf S001R02_repaired.edf"
)
# name and digest, as the whole-recording tool wrote them
expected=(
  "bundled-open c0ce0e2b8b33a2f6b3cf71731c388df90b418f7cbc1871586360b18b9aba4399"
  "bundled-closed 3cf767a8e6d77821d7bfc8a5c121a578cfaa821fbc22049e03bf8b811e1bd75f"
  "frame-log 83f489c2965467df51e39ce4d6c898da94963a7c9d52aa181e71c936878e1e6a"
  "long-edf 4b89f3bf711cbedb82e90d0f2999a6faf05fc963f38f7eabec2727a77125b269"
  "edf-500 873734d3a0047d6993a443723b8c8a28e8edd8233276054d4cff5edd891afe3d"
  "edf-mixed-rates 980f54110a681f18d0eb5e858887ced6c2ce8c97398e4c0450575c47894098ce"
  "csv-256-time 6935da7d3bf91b9248adb82a9e9a7945dba35ff46b28e086c5a397ca78c3c8fd"
  "csv-2000-time af46915cd11676b34d21cd71fab056240752235eb5b38198f6ef6f238b464e06"
  "csv-gaps c757192e6261fe455e887e70c1d0c69b2e7546f355dd6619e15b17c987a967d5"
  "csv-rate 9dc8a5bb08e3c4c80b6e03baff533af2334526572d1bb18c0290cfeac4aa11e3"
  "two-files 837b666f39582ed5f55e6857d16ed3c62312eeb980881104beebb4fa49ca72ff"
)

failed=0
for i in "${!cases[@]}"; do
  IFS='|' read -r name args <<< "${cases[$i]}"
  rm -f out.csv out-*.csv out.json
  # shellcheck disable=SC2086
  "$tool" --exact --csv out.csv --json out.json $args > out.sum
  digest=$( { cat out.sum; cat out*.csv; cat out.json; [ "$name" = bundled-open ] && cat out.log; true; } | sha256sum | cut -c1-64)
  if [ -n "$print" ]; then
    echo "  \"$name $digest\""
  elif [ "${expected[$i]:-}" != "$name $digest" ]; then
    echo "FAIL $name: $digest, expected ${expected[$i]:-nothing}"
    failed=1
  fi
done
exit $failed
