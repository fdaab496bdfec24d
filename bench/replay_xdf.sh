#!/usr/bin/env bash
# XDF against EDF: alg-replay on the same 8-hour two-channel recording at 250 Hz, once as
# EDF (gen-recording) and once as XDF (the EDF's physical values as float32 in chunks of 32
# samples, each sample stamped, as lab recorders save them). Each is timed ROUNDS times
# (default 3) in alternation; the best CPU times (user + system) and their ratio are printed.
#
# Usage: bench/replay_xdf.sh [BUILD_DIR] [--smoke]
#   BUILD_DIR  a build with alg-replay and gen-recording (default: build)
#   --smoke    ten minutes instead of eight hours: checks that the script runs
# Environment: BENCH_DIR (default a new folder under /tmp; about 400 MB), ROUNDS, PYTHON.
set -euo pipefail
. "$(dirname "$0")/bench_args.sh" replay-xdf-bench "$@"
hours=$((smoke ? 0 : 8))
rounds=${ROUNDS:-3}
seconds=$([ "$hours" = 0 ] && echo 600 || echo $((hours * 3600)))
command -v /usr/bin/time > /dev/null || { echo "needs /usr/bin/time (Debian: time)" >&2; exit 2; }

"$build/gen-recording" edf "$seconds" 250 "$work/rec.edf"
# The EDF's signals as an XDF stream: digital values scaled to physical ones as EDF defines.
"$python" - "$work/rec.edf" "$work/rec.xdf" <<'PY'
import struct, sys
import numpy as np
edf, xdf = sys.argv[1], sys.argv[2]
raw = open(edf, "rb").read()
ns = int(raw[252:256]); records = int(raw[236:244]); h = 256 * (ns + 1)
field = lambda at, w: [raw[256 + at * ns + i * w: 256 + at * ns + (i + 1) * w].decode().strip() for i in range(ns)]
labels = field(0, 16); units = field(96, 8)
pmin, pmax, dmin, dmax = (np.array(field(a, 8), float) for a in (104, 112, 120, 128))
per = np.array(field(216, 8), int)
data = np.frombuffer(raw, "<i2", offset=h).reshape(records, per.sum())
edges = np.concatenate([[0], np.cumsum(per)])
gain = (pmax - pmin) / (dmax - dmin)
sig = [((data[:, edges[i]:edges[i + 1]].reshape(-1) - dmin[i]) * gain[i] + pmin[i]).astype("<f4")
       for i in range(ns)]
rate = per[0]
def chunk(tag, content): return struct.pack("<BQH", 8, len(content) + 2, tag) + content
out = open(xdf, "wb")
out.write(b"XDF:" + chunk(1, b"<info><version>1.0</version></info>"))
chans = "".join("<channel><label>%s</label><unit>%s</unit></channel>" % (l, u)
                for l, u in zip(labels, units))
out.write(chunk(2, struct.pack("<I", 1) + (
    "<info><name>Amp</name><type>EEG</type><channel_count>%d</channel_count>"
    "<nominal_srate>%d</nominal_srate><channel_format>float32</channel_format>"
    "<desc><channels>%s</channels></desc></info>" % (ns, rate, chans)).encode()))
values = np.stack(sig, axis=1)
n, run = len(values), 32
row = np.dtype([("w", "u1"), ("t", "<f8"), ("v", "<f4", (ns,))])
for first in range(0, n, run):
    rows = np.zeros(min(run, n - first), row)
    rows["w"] = 8
    rows["t"] = 1000.0 + np.arange(first, first + len(rows)) / rate
    rows["v"] = values[first:first + len(rows)]
    out.write(chunk(3, struct.pack("<IBI", 1, 4, len(rows)) + rows.tobytes()))
PY

# "cpu_s wall_s rss_mb" of one replay.
measure() {
  /usr/bin/time -f "%U %S %e %M" -o "$work/time.txt" "$build/alg-replay" "$1" > /dev/null ||
    { echo "alg-replay $1 failed" >&2; exit 1; }
  awk '{ printf "%.2f %.2f %.0f\n", $1 + $2, $3, $4 / 1024 }' "$work/time.txt"
}
best_edf= best_xdf=
for ((i = 0; i < rounds; ++i)); do
  e=$(measure "$work/rec.edf"); x=$(measure "$work/rec.xdf")
  echo "round $((i + 1)): EDF $e, XDF $x (CPU s, wall s, peak MB)"
  best_edf=$(printf '%s\n%s\n' "$best_edf" "${e%% *}" | awk 'NF' | sort -g | head -1)
  best_xdf=$(printf '%s\n%s\n' "$best_xdf" "${x%% *}" | awk 'NF' | sort -g | head -1)
done
awk -v e="$best_edf" -v x="$best_xdf" -v s="$seconds" \
  'BEGIN { printf "%.0f s at 250 Hz: EDF %.2f s, XDF %.2f s CPU (best of the rounds): XDF/EDF %.2fx\n", s, e, x, x / e }'
[ -n "${BENCH_DIR:-}" ] || rm -rf "$work"
