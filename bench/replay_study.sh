#!/usr/bin/env bash
# Replay benchmarks, one run each: wall time and peak RSS of alg-replay on generated
# two-channel recordings (1 h, 8 h, 24 h, 72 h at 250 Hz and 24 h at 2000 Hz, as EDF and as
# CSV), analyse_file against the tool on 8 h, and a study of 32 recordings with --jobs 1
# and with every core. Prints a Markdown table.
#
# Usage: bench/replay_study.sh [BUILD_DIR] [--smoke]
#   BUILD_DIR  a build with alg-replay, gen-recording and libalgreplay (default: build)
#   --smoke    minutes instead of hours, a study of 4: checks that the script runs
# Environment: BENCH_DIR (where the recordings go; default a new folder under /tmp, which
#   needs about 8 GB), PRE (another alg-replay to time beside this one, e.g. an older build),
#   PYTHON (default /usr/bin/python3, else python3).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$(dirname "$0")/bench_args.sh" replay-bench "$@"
[ -x "$tool" ] && [ -x "$gen" ] || { echo "no alg-replay or gen-recording in $build" >&2; exit 2; }
command -v /usr/bin/time > /dev/null || { echo "needs /usr/bin/time (Debian: time)" >&2; exit 2; }

if [ "$smoke" = 1 ]; then
  hour=60 recordings="1:250 8:250 24:2000" study_seconds=60 study_count=4
else
  hour=3600 recordings="1:250 8:250 24:250 72:250 24:2000" study_seconds=3600 study_count=32
fi
unit=$([ "$smoke" = 1 ] && echo min || echo h)

# "wall_s cpu_s rss_mb" of one command, its output discarded; "refused" if it fails. The CPU
# time (user + system) says more than the wall time on a machine that others share.
measure() {
  if /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" > /dev/null 2> "$work/err.txt"; then
    awk '{ printf "%.2f %.2f %.0f", $1, $2 + $3, $4 / 1024 }' "$work/time.txt"
  else
    echo "refused - -"
  fi
}

echo "| recording | format | wall (s) | CPU (s) | peak RSS (MB) |${PRE:+ before: wall (s) | CPU (s) | RSS (MB) |}"
echo "|---|---|---|---|---|${PRE:+---|---|---|}"
for r in $recordings; do
  hours=${r%%:*} rate=${r##*:}
  for format in edf csv; do
    file=$work/r${hours}${unit}-${rate}.$format
    [ -s "$file" ] || "$gen" "$format" $((hours * hour)) "$rate" "$file"
    read -r wall cpu rss <<< "$(measure "$tool" "$file")"
    line="| $hours $unit at $rate Hz | $format | $wall | $cpu | $rss |"
    if [ -n "${PRE:-}" ]; then
      read -r wall cpu rss <<< "$(measure "$PRE" "$file")"
      line="$line $wall | $cpu | $rss |"
    fi
    echo "$line"
  done
done

# analyse_file against the tool on the 8-hour EDF; the first call loads the libraries.
eight=$work/r8${unit}-250.edf
echo
echo "| 8 $unit EDF | wall (s) |"
echo "|---|---|"
read -r wall _ _ <<< "$(measure "$tool" "$eight")"
echo "| alg-replay | $wall |"
ALGLIBRARY_LIBDIR=$build PYTHONPATH=$top/python "$python" - "$eight" <<'PY'
import sys, time
import alglibrary
path = sys.argv[1]
for call in ("first", "second"):
    start = time.perf_counter()
    alglibrary.analyse_file(path)
    print("| analyse_file, %s call | %.2f |" % (call, time.perf_counter() - start))
PY

# A study: the same recording under several names, --jobs 1 and every core.
mkdir -p "$work/study"
base=$work/study-one.edf
[ -s "$base" ] || "$gen" edf "$study_seconds" 250 "$base"
for k in $(seq 1 "$study_count"); do ln -f "$base" "$work/study/rec$k.edf" 2>/dev/null ||
  cp "$base" "$work/study/rec$k.edf"; done
cores=$(nproc)
echo
echo "| study of $study_count recordings | wall (s) | CPU (s) | wall / (CPU / cores) |"
echo "|---|---|---|---|"
for jobs in 1 "$cores"; do
  rm -rf "$work/study-out"
  /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$tool" --batch "$work/study-out" \
    --jobs "$jobs" "$work/study" > /dev/null
  read -r wall user sys < "$work/time.txt"
  awk -v w="$wall" -v u="$user" -v s="$sys" -v j="$jobs" -v c="$cores" -v r="$study_count" 'BEGIN {
    n = j < c ? j : c; n = n < r ? n : r; cpu = u + s
    printf "| --jobs %d | %.2f | %.2f | %.2f |\n", j, w, cpu, w / (cpu / n) }'
done

# analyse_many against --batch on the same recordings, at 1, 2, 4, 8 jobs and every core: the
# call's wall time (the libraries loaded before) and the CPU time of it and its workers.
echo
echo "| study of $study_count | --batch wall (s) | analyse_many wall (s) | ratio | analyse_many CPU (s) |"
echo "|---|---|---|---|---|"
for jobs in 1 2 4 8 "$cores"; do
  rm -rf "$work/study-out"
  /usr/bin/time -f "%e" -o "$work/time.txt" "$tool" --batch "$work/study-out" --jobs "$jobs" \
    "$work/study" > /dev/null
  batch=$(cat "$work/time.txt")
  ALGLIBRARY_LIBDIR=$build PYTHONPATH=$top/python "$python" - "$work/study" "$jobs" "$batch" <<'PY'
import glob, resource, sys, time
import alglibrary
paths = sorted(glob.glob(sys.argv[1] + "/*.edf"))
jobs, batch = int(sys.argv[2]), float(sys.argv[3])
alglibrary.analyse_file(paths[0])
def cpu():
    return sum(getattr(resource.getrusage(who), f) for who in (resource.RUSAGE_SELF,
               resource.RUSAGE_CHILDREN) for f in ("ru_utime", "ru_stime"))
start, c = time.perf_counter(), cpu()
study = alglibrary.analyse_many(paths, jobs=jobs)
wall = time.perf_counter() - start
assert (study.table["status"] == "ok").all()
print("| --jobs %d | %.2f | %.2f | %.2f | %.2f |" % (jobs, batch, wall, wall / batch, cpu() - c))
PY
done
