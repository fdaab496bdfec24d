#!/usr/bin/env bash
# The source tarball of a release: `git archive` of a tag or commit, and its SHA-256.
#   bash scripts/release.sh [TAG|COMMIT] [OUTDIR]
# Default: the tag v<version> (the version of the top CMakeLists.txt) into dist/. Writes
# OUTDIR/alglibrary-<version>.tar.gz (everything under alglibrary-<version>/) and
# OUTDIR/alglibrary-<version>.tar.gz.sha256 (check it with `sha256sum -c`). Refuses a checkout
# with changes or untracked files, and a tag or commit that does not exist.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "release: $*" >&2; exit 1; }
version_of() {  # version_of TREE-ISH: the VERSION of the project() call in its CMakeLists.txt
  git -C "$top" show "$1:CMakeLists.txt" | sed -n 's/^project(alglibrary VERSION \([0-9.]*\).*/\1/p'
}

git -C "$top" rev-parse --git-dir >/dev/null 2>&1 || fail "$top is not a git checkout"
dirty=$(git -C "$top" status --porcelain)
[ -z "$dirty" ] || fail "the checkout has changes or untracked files; commit or remove them first:"$'\n'"$dirty"
ref=${1:-v$(version_of HEAD)}
out=${2:-$top/dist}
commit=$(git -C "$top" rev-parse --verify --quiet "$ref^{commit}") ||
  fail "no tag or commit '$ref'$([ -n "${1:-}" ] || echo " (tag the release first: git tag -a $ref)")"
version=$(version_of "$commit")
[ -n "$version" ] || fail "$ref has no 'project(alglibrary VERSION ...)' in its CMakeLists.txt"
if git -C "$top" show-ref --tags --quiet --verify "refs/tags/$ref" && [[ $ref == v* ]] &&
  [ "$ref" != "v$version" ]; then
  fail "the tag $ref names a tree whose version is $version"
fi

name=alglibrary-$version
mkdir -p "$out"
git -C "$top" archive --format=tar.gz --prefix="$name/" -o "$out/$name.tar.gz" "$commit"
(cd "$out" && sha256sum "$name.tar.gz" >"$name.tar.gz.sha256")
echo "release: $out/$name.tar.gz ($ref, $(git -C "$top" rev-parse --short "$commit"))"
cat "$out/$name.tar.gz.sha256"
