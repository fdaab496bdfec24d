#!/usr/bin/env bash
# Memory benchmarks of the replay tool, one run at a time: peak RSS and wall time of
# alg-replay with every output on generated recordings, and what the input cannot change:
#   24 h with --json --csv --events --plot        goal: at most 96 MB     last: 20 MB (was 53)
#   a week with every output                      goal: at most 160 MB    last: 94 MB (was 365)
#   8 h in 1,000-s EDF records against 1-s ones   goal: within 1.2 times the time and memory
#                                                 last: 0.96 s and 12 MB against 0.99 s, 12 MB
#   a 47-byte annotation file (1e12 s of wake)    goal: never above the recording's own peak
#                                                 last: 17 MB, as without it
#   a CSV with lone CR line ends against LF ones  last: 8 MB each
# Prints a Markdown table (the README holds the last one).
#
# Usage: bench/replay_memory.sh [BUILD_DIR] [--smoke]
#   BUILD_DIR  a build with alg-replay and gen-recording (default: build)
#   --smoke    minutes instead of hours and days: checks that the script runs
# Environment: BENCH_DIR (where the recordings go; default a new folder under /tmp, which
#   needs about 2 GB), PRE (another alg-replay to measure beside this one, e.g. an older build).
set -euo pipefail
. "$(dirname "$0")/bench_args.sh" replay-memory "$@"
mkdir -p "$work/out"
[ -x "$tool" ] && [ -x "$gen" ] || { echo "no alg-replay or gen-recording in $build" >&2; exit 2; }
command -v /usr/bin/time > /dev/null || { echo "needs /usr/bin/time (Debian: time)" >&2; exit 2; }

if [ "$smoke" = 1 ]; then day=600 week=1200 night=2000 record=200; else
  day=86400 week=604800 night=29000 record=1000; fi  # 8 h 3 min: whole 1,000-s records

recording() { [ -s "$work/$1" ] || "$gen" "${@:2}" "$work/$1"; }
recording day.edf edf $day 250
recording week.edf edf $week 250
recording night1.edf edf $night 250
recording night1000.edf --record-seconds $record edf $night 250
recording night.csv csv $((night / 4)) 250
[ -s "$work/night-cr.csv" ] || tr '\n' '\r' < "$work/night.csv" > "$work/night-cr.csv"
printf 'onset,duration,description\n0,1e12,Sleep stage W' > "$work/wake.csv"  # 47 bytes

o=$work/out
every="--json $o/a.json --csv $o/a.csv --events $o/e.csv --plot $o/a.png --encode $o/a.log"
four="--json $o/a.json --csv $o/a.csv --events $o/e.csv --plot $o/a.png"

# "wall_s rss_mb" of one replay, its outputs removed; "refused -" if it fails.
measure() {
  rm -f "$o"/*
  if /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null 2> "$work/err.txt"; then
    awk '{ printf "%.2f %.0f", $1, $2 / 1024 }' "$work/time.txt"
  else
    echo "refused -"
  fi
}

echo "| case | wall (s) | peak RSS (MB) |${PRE:+ before: wall (s) | RSS (MB) |}"
echo "|---|---|---|${PRE:+---|---|}"
row() {
  local what=$1; shift
  read -r wall rss <<< "$(measure "$tool" "$@")"
  local line="| $what | $wall | $rss |"
  if [ -n "${PRE:-}" ]; then
    read -r wall rss <<< "$(measure "$PRE" "$@")"
    line="$line $wall | $rss |"
  fi
  echo "$line"
}
# shellcheck disable=SC2086
{
  row "day, --json --csv --events --plot" "$work/day.edf" $four
  row "week, every output" "$work/week.edf" $every
  row "8 h, 1-s records" "$work/night1.edf"
  row "8 h, 1,000-s records" "$work/night1000.edf"
  row "day, no output" "$work/day.edf"
  row "day, 47-byte annotation file" "$work/day.edf" --annotations "$work/wake.csv"
  row "2 h CSV, LF line ends" "$work/night.csv"
  row "2 h CSV, lone CR line ends" "$work/night-cr.csv"
}
