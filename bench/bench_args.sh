# The benchmark scripts' common arguments, sourced: `. bench_args.sh NAME "$@"` reads
# [BUILD_DIR] [--smoke] and sets build, smoke (0 or 1), tool, gen, python and work (BENCH_DIR,
# else a new folder /tmp/NAME-XXXXXX).
bench_name=$1
shift
build=build smoke=0
for a in "$@"; do
  case $a in
    --smoke) smoke=1 ;;
    *) build=$a ;;
  esac
done
build=$(cd "$build" && pwd)
tool=$build/alg-replay gen=$build/gen-recording
python=${PYTHON:-$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3)}
work=${BENCH_DIR:-$(mktemp -d "/tmp/$bench_name-XXXXXX")}
mkdir -p "$work"
