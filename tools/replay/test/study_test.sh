#!/usr/bin/env bash
# alg-replay --batch on a folder with good, bad and equal-stem recordings: study.csv lists
# each (in order, its numbers those of a single replay), the per-recording files are those
# of a single replay, the exit status says one failed; a second run skips the complete ones,
# a changed input, --force or other options redo them.
# No file of a study replaces or removes an input or another recording's file; one study at a
# time per folder; workers end with their parent and within the open-file limit.
# A study stopped by SIGTERM leaves no temporary file of its workers; one stopped by SIGINT
# resumes from the recordings it had done.
# Usage: study_test.sh ALG_REPLAY GEN_RECORDING DATA_DIR
set -euo pipefail
tool=$1 gen=$2 data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p in/a in/b in/out
cp "$data/S001R01.edf" in/a/night.edf
cp "$data/S001R02_repaired.edf" in/b/night.edf
cp "$data/S001R01.edf" in/open.edf
printf 'Fp1.,Fp2.\n1,2\nfoo,3\n' > in/bad.csv
printf 'not a recording\n' > in/notes.md        # not a format the tool reads: not searched
cp "$data/S001R01.edf" in/out/inside.edf         # OUTDIR is never searched
opts=(--channels Fp1.,Fp2.)

status=0
"$tool" --batch in/out --jobs 2 "${opts[@]}" in > run1.txt || status=$?
[ "$status" = 1 ] || fail "exit status $status with a failed recording"
[ -f in/out/study.csv ] || fail "no study.csv"

# One row per recording in folder order; equal stems get distinct names from their paths.
cut -d, -f1,3 in/out/study.csv > got.txt
printf 'path,status\nin/a/night.edf,ok\nin/b/night.edf,ok\nin/bad.csv,failed\nin/open.edf,ok\n' > want.txt
diff want.txt got.txt || fail "study.csv rows"
names=$(tail -n +2 in/out/study.csv | cut -d, -f2 | sort | uniq | wc -l)
[ "$names" = 4 ] || fail "names not distinct"
grep -q '^in/bad.csv,bad,failed,in/bad.csv:3: column 1 is not a number' in/out/study.csv ||
  fail "error of bad.csv: $(grep bad.csv in/out/study.csv)"
[ ! -e in/out/bad.json ] && [ ! -e in/out/bad.csv ] || fail "outputs of a failed recording"
ls in/out | grep -q tmp && fail "temporary files left"
grep -q '^failed: in/bad.csv' run1.txt || fail "failure not listed"

# Each recording's files and numbers are those of a single replay of it.
header=$(head -1 in/out/study.csv)
col() { echo "$header" | tr , '\n' | grep -nx "$1" | cut -d: -f1; }
tail -n +2 in/out/study.csv | grep ',ok,' | while IFS= read -r row; do
  path=$(echo "$row" | cut -d, -f1) name=$(echo "$row" | cut -d, -f2)
  "$tool" "${opts[@]}" --csv single.csv --json single.json "$path" > single.sum
  cmp -s single.csv "in/out/$name.csv" || fail "$name.csv differs from a single replay"
  # the JSON adds the study object to the first line only
  cmp -s <(tail -n +2 single.json) <(tail -n +2 "in/out/$name.json") || fail "$name.json"
  windows=$(grep '^windows evaluated' single.sum | awk '{print $3}')
  [ "$(echo "$row" | cut -d, -f"$(col windows)")" = "$windows" ] || fail "$name windows"
  duration=$(grep '^duration (s)' single.sum | awk '{print $3}')
  awk -v a="$(echo "$row" | cut -d, -f"$(col duration_s)")" -v b="$duration" \
    'BEGIN { exit !(a + 0 == b + 0) }' || fail "$name duration"
done

# A second run skips the complete recordings and rebuilds the same table.
cp in/out/study.csv first.csv
status=0
"$tool" --batch in/out "${opts[@]}" in > run2.txt || status=$?
[ "$status" = 1 ] || fail "second run status $status"
grep -q '4 recordings, 0 replayed, 3 up to date, 1 failed' run2.txt || fail "$(cat run2.txt)"
cmp -s first.csv in/out/study.csv || fail "second study.csv differs"

# A newer input, --force, other options: replayed again; so is a recording replaced by
# another file with an older modification time (cp -p keeps its inode and that time, not its
# change time).
sleep 0.01; touch in/open.edf
"$tool" --batch in/out "${opts[@]}" in > run3.txt || true
grep -q '1 replayed, 2 up to date' run3.txt || fail "newer input: $(cat run3.txt)"
cp "$data/S001R02_repaired.edf" older.edf
touch -d '2000-01-01' older.edf
cp -p older.edf in/open.edf
"$tool" --batch in/out "${opts[@]}" in > run3b.txt || true
grep -q '1 replayed, 2 up to date' run3b.txt || fail "cp -p over an input: $(cat run3b.txt)"
cp "$data/S001R01.edf" in/open.edf
"$tool" --batch in/out --force "${opts[@]}" in > run4.txt || true
grep -q '3 replayed, 0 up to date' run4.txt || fail "--force: $(cat run4.txt)"
"$tool" --batch in/out "${opts[@]}" --fill-gaps 3 in > run5.txt || true
grep -q '3 replayed, 0 up to date' run5.txt || fail "other options: $(cat run5.txt)"

# Outputs named like another recording's are not taken for it: the same name, another file.
mkdir -p other
cp "$data/S001R02_repaired.edf" other/open.edf
touch -d '2000-01-01' other/open.edf
"$tool" --batch in/out "${opts[@]}" in/open.edf > run7.txt
grep -q '1 replayed, 0 up to date' run7.txt || fail "another file of the same name: $(cat run7.txt)"
"$tool" --batch in/out "${opts[@]}" other/open.edf > run8.txt
grep -q '1 replayed, 0 up to date' run8.txt || fail "another file of the same name: $(cat run8.txt)"

# Only good recordings: exit status 0.
"$tool" --batch out2 "${opts[@]}" in/a in/open.edf > run6.txt || fail "all good: status $?"
# A recording's own annotations ('{stem}.edf' pairs each with itself): still recordings.
"$tool" --batch out-own "${opts[@]}" --annotations '{stem}.edf' in/a in/open.edf > run11.txt ||
  fail "own annotations: status $?"
grep -q '2 recordings, 2 replayed' run11.txt || fail "own annotations: $(cat run11.txt)"

# An output that would replace an input is refused before anything is written, naming both:
# the table, or a recording's file that is another recording (a link to it).
mkdir -p recs
cp "$data/S001R01.edf" recs/a.edf
cp "$data/S001R01.edf" recs/study.csv
ln recs/a.edf recs/b.csv
refused() {  # refused WANT ARGS...: status 2, the message WANT, no file of the study made
  local want=$1 before status=0; shift
  before=$(ls -li recs | md5sum)
  "$tool" --batch "$@" > refused.out 2> refused.err || status=$?
  [ "$status" = 2 ] || fail "status $status for $*"
  grep -qF "$want" refused.err || fail "message for $*: $(cat refused.err)"
  [ "$(ls -li recs | md5sum)" = "$before" ] || fail "files changed by $*: $(ls recs)"
}
refused 'the table recs/study.csv is the input recs/study.csv: an output never replaces an input' \
  recs recs/study.csv
refused 'the csv of recs/b.csv recs/b.csv is the input recs/a.edf' recs recs/a.edf recs/b.csv
cmp -s recs/study.csv "$data/S001R01.edf" || fail "an input was replaced"

# Temporaries are removed by their exact names: a.csv failing leaves a.b.edf's alone (they
# share the prefix "a."), and a study removes those of runs now gone, not those of a
# running process or of a single run.
mkdir -p prefix out9
printf 'Fp1.,Fp2.\n1,2\nfoo,3\n' > prefix/a.csv
"$gen" edf 3600 250 prefix/a.b.edf
sh -c 'exit 0' & dead=$!; wait "$dead"
touch out9/x.json.tmp-$dead-0 out9/study.csv.tmp-$dead-7 out9/y.csv.tmp-$$-0 out9/z.csv.tmp-Ab12Cd
status=0
"$tool" --batch out9 --jobs 2 prefix > run11.txt || status=$?
[ "$status" = 1 ] || fail "status $status with a.csv failing"
grep -q '^prefix/a.b.edf,a.b,ok,' out9/study.csv || fail "a.b.edf: $(cat out9/study.csv)"
[ "$(ls out9 | grep tmp | tr '\n' ' ')" = "y.csv.tmp-$$-0 z.csv.tmp-Ab12Cd " ] ||
  fail "temporaries after the study: $(ls out9)"

# One study at a time on a folder: a second is refused while the first runs, naming it. The
# workers end with their parent, even killed (SIGKILL) while ignoring SIGTERM; the next run
# removes their temporaries and takes the lock over.
mkdir long
for k in 1 2 3; do "$gen" edf 14400 250 "long/r$k.edf"; done
(trap '' TERM; exec "$tool" --batch out6 --jobs 3 long > /dev/null) & pid=$!
for _ in $(seq 100); do
  [ "$(ls out6 2>/dev/null | grep -c tmp)" -ge 3 ] && break
  sleep 0.05
done
status=0
"$tool" --batch out6 long > run12.txt 2>&1 || status=$?
[ "$status" = 2 ] || fail "a second study on the folder: status $status"
grep -qF "out6: another study (process $pid) is writing to this folder (out6/study.lock)" run12.txt ||
  fail "a second study: $(cat run12.txt)"
workers=$(pgrep -P "$pid" || true)
[ -n "$workers" ] || fail "no workers"
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
for _ in $(seq 100); do
  alive=0
  for w in $workers; do kill -0 "$w" 2>/dev/null && alive=1; done
  [ "$alive" = 0 ] && break
  sleep 0.02
done
[ "$alive" = 0 ] || fail "workers outlive their killed parent"
ls out6 | grep -q 'json$' && fail "a worker wrote after its parent was killed: $(ls out6)"
"$tool" --batch out6 long > run13.txt || fail "after a killed study: status $?"
grep -q '3 recordings, 3 replayed' run13.txt || fail "after a killed study: $(cat run13.txt)"
[ "$(ls out6 | tr '\n' ' ')" = "r1.csv r1.json r2.csv r2.json r3.csv r3.json study.csv " ] ||
  fail "after a killed study: $(ls out6)"

# No more workers than the open-file limit allows (each holds a file open in the study).
mkdir many
for k in $(seq 24); do ln "$data/S001R01.edf" "many/r$k.edf" 2>/dev/null || cp "$data/S001R01.edf" "many/r$k.edf"; done
status=0
(ulimit -n 24; exec "$tool" --batch out7 --jobs 30 many > run14.txt 2> run14.err) || status=$?
[ "$status" = 0 ] || fail "--jobs above the open-file limit: status $status: $(cat run14.err)"
grep -q '24 recordings, 24 replayed' run14.txt || fail "--jobs above the open-file limit: $(cat run14.txt)"
grep -q 'note: 8 workers at a time, as the open-file limit allows' run14.err || fail "$(cat run14.err)"

# Stopped by a signal while its workers write: no temporary file or lock stays, the status
# says so; a signal ignored at start stays ignored.
"$tool" --batch out3 --jobs 3 long & pid=$!
sleep 0.5
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 143 ] || fail "status $status after SIGTERM"
if ls out3 | grep -q 'tmp\|lock'; then fail "temporary files left after SIGTERM: $(ls out3)"; fi
[ ! -e out3/study.csv ] || fail "study.csv of a stopped study"
(trap '' INT; exec "$tool" --batch out8 --jobs 3 long > /dev/null) & pid=$!
sleep 0.5
kill -INT "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] && [ -f out8/study.csv ] || fail "SIGINT ignored at start: status $status"

# A study's chart is titled with the recording's study name: the same data in two folders
# gives two charts that differ.
mkdir -p twins/a twins/b
cp "$data/S001R01.edf" twins/a/night.edf
cp "$data/S001R01.edf" twins/b/night.edf
"$tool" --batch out10 --plot svg "${opts[@]}" twins > /dev/null || fail "charts: status $?"
cmp -s out10/a-night.svg out10/b-night.svg && fail "the charts of a/night.edf and b/night.edf do not tell them apart"

# Interrupted (SIGINT) after some recordings are done, a study resumes from their outputs,
# names with a quote and a tab or not in UTF-8 too, and ends with the table of an
# uninterrupted run.
mkdir resume
"$gen" edf 43200 250 resume/day.edf
cp "$data/S001R01.edf" resume/short.edf
cp "$data/S001R01.edf" resume/$'q"uote\tname.edf'
cp "$data/S001R01.edf" resume/$'latin\xe9.edf'   # a name that is not UTF-8
(trap - INT; exec "$tool" --batch out4 --jobs 2 resume > run9.txt) & pid=$!
for _ in $(seq 100); do
  [ "$(ls out4 2>/dev/null | grep -c '\.json$')" = 3 ] && break
  sleep 0.05
done
kill -INT "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 130 ] || fail "status $status after SIGINT"
[ ! -e out4/study.csv ] && [ ! -e out4/day.json ] || fail "a study stopped before day.edf ended"
if ls out4 | grep -q tmp; then fail "temporary files left after SIGINT: $(ls out4)"; fi
"$tool" --batch out4 resume > run10.txt || fail "resumed: status $?"
grep -q '4 recordings, 1 replayed, 3 up to date, 0 failed' run10.txt || fail "resumed: $(cat run10.txt)"
"$tool" --batch out5 resume > /dev/null || fail "uninterrupted: status $?"
cmp -s out4/study.csv out5/study.csv || fail "the resumed study.csv differs"
echo ok
