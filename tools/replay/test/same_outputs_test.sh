#!/usr/bin/env bash
# The replay's outputs stay what they were before it streamed: each case's --exact summary,
# --csv and --json (and --encode) are compared with SHA-256 digests of the outputs that the
# whole-recording tool (commit 7cb45a5, with the detector's events and the XDF reader as of
# commit a15537d) wrote for the same input. The inputs are the bundled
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
  "bundled-open 32800c0a5c55616c4b455965fab677b02bf5cabda3f4160892643d06382f4763"
  "bundled-closed e0f136c4d33c9dee5ba1915fc732dd0b9c28ec42f729aea5ecf697876492a29a"
  "frame-log b52e6074dc9f8facf800f9b5cdb431e3f30b8b823a1060a184fe76a94ea14f2a"
  "long-edf 7dfa03247bbfaa45b8a2891d24598f94affd2842871fec2a930a727e8656c540"
  "edf-500 3e8a4db2c56bbf42c6311bdf43073f280a2eb0f732b475210367266996f94278"
  "edf-mixed-rates 26551a3d2e6c77e38709a8ffcdb366c89550eccbcf97a85aff48355a4ad6b366"
  "csv-256-time d6ca2eb339f5c646ed059b711761f1492696d2364183de86dd79bb4c629185eb"
  "csv-2000-time f8f1c6309e37c99947de8e306d7ef596e4dd4b42746fbe8c31b97e3916c50445"
  "csv-gaps 9492ec39277148fd952883f00eff32d59bdc0fdb259db2e59a4904603a5e63b7"
  "csv-rate 4c42eb1b1fcc2a7137520c0665e18b1c7323c2088cf6dc0024347380a17e0bcc"
  "two-files f378a5f31799f1c579c0cebc09a5d45df8352e0947b45105f316ea9c617b509e"
)

failed=0
for i in "${!cases[@]}"; do
  IFS='|' read -r name args <<< "${cases[$i]}"
  rm -f out.csv out-*.csv out.json
  # shellcheck disable=SC2086
  "$tool" --exact --csv out.csv --json out.json $args > out.sum
  # Outputs added since (the spindles' properties: a summary row, a JSON member) are left out.
  digest=$( { grep -v '^spindle median ' out.sum; cat out*.csv; perl -0pe 's/,\n"spindles":\[.*?\]//sg' out.json; [ "$name" = bundled-open ] && cat out.log; true; } | sha256sum | cut -c1-64)
  if [ -n "$print" ]; then
    echo "  \"$name $digest\""
  elif [ "${expected[$i]:-}" != "$name $digest" ]; then
    echo "FAIL $name: $digest, expected ${expected[$i]:-nothing}"
    failed=1
  fi
done
exit $failed
