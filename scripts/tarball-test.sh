#!/usr/bin/env bash
# A packager's build: the source tarball of scripts/release.sh, unpacked away from the checkout
# with no .git, passes the test command (scripts/test.sh) on its own, and nothing in the
# configuration, build or tests calls git.
#   bash scripts/tarball-test.sh [TARBALL]     (default: a tarball of HEAD, made here)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "tarball-test: $*" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/alg-tarball.XXXXXX")
trap 'rm -rf "$work"' EXIT

tarball=${1:-}
if [ -z "$tarball" ]; then
  bash "$top/scripts/release.sh" HEAD "$work/dist" >/dev/null
  tarball=$(ls "$work"/dist/alglibrary-*.tar.gz)
fi
sum="$tarball.sha256"
[ -f "$sum" ] || fail "no checksum file $sum"
(cd "$(dirname "$tarball")" && sha256sum --quiet -c "$(basename "$sum")") || fail "$tarball does not match $sum"

mkdir "$work/unpacked"
tar -C "$work/unpacked" -xzf "$tarball"
src=$(ls -d "$work"/unpacked/alglibrary-*)
[ ! -e "$src/.git" ] || fail "the tarball holds a .git"
# A git that records each call and fails: the build must not need one, nor find the checkout.
mkdir "$work/bin"
cat >"$work/bin/git" <<SHIM
#!/bin/sh
echo "git \$*" >>"$work/git-calls"
exit 1
SHIM
chmod +x "$work/bin/git"
echo "tarball-test: $(basename "$tarball") unpacked in $src"
(cd "$src" && PATH="$work/bin:$PATH" GIT_CEILING_DIRECTORIES="$work" bash scripts/test.sh "$src/build") ||
  fail "the test command failed in the unpacked tarball"
[ ! -s "$work/git-calls" ] || fail "the build called git:"$'\n'"$(cat "$work/git-calls")"
echo "tarball-test: $(basename "$tarball") builds and passes its tests on its own"
