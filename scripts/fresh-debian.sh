#!/usr/bin/env bash
# A newcomer's run on a fresh minimal Debian: makes a minbase system of SUITE with mmdebstrap
# from this machine's configured Debian mirror, copies in a clean clone of this repository at
# HEAD (the repository alone: it needs nothing beside it), and runs the README's demo and test
# commands there as root in a chroot, with CI unset, then its pip lines. Prints what was
# installed and how long each part took.
#   bash scripts/fresh-debian.sh [SUITE]     (default trixie; run as root)
# ALG_FRESH_DIR names the folder of the new system, new or empty (default: a new folder under
# /var/tmp); it is removed at the end unless ALG_FRESH_KEEP=1.
set -euo pipefail
suite=${1:-trixie}
top=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "fresh-debian $suite: $*"; }
fail() { say "$*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "run as root (mmdebstrap and chroot)"
command -v mmdebstrap >/dev/null || fail "mmdebstrap not found (scripts/install-deps.sh ci installs it)"

# The first Debian archive among the configured sources (deb822 .sources or one-line .list),
# leaving the security archive aside.
mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; ++i) print $i }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list; do
    [ -e "$f" ] || continue
    awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; break } }' "$f"
  done
}
url=$(mirror | grep -E '/debian/?$' | head -n 1 || true)
[ -n "$url" ] || fail "no Debian mirror (a URI ending in /debian) in /etc/apt/sources.list.d"

root=${ALG_FRESH_DIR:-$(mktemp -d /var/tmp/alg-fresh-"$suite".XXXXXX)}
log="$root.log"
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; --i)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
  if [ "${ALG_FRESH_KEEP:-0}" != 1 ]; then rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT
start=$SECONDS
mark=$SECONDS
lap() { took="$((SECONDS - mark)) s"; mark=$SECONDS; }  # sets took: the time since the last lap

say "mmdebstrap --variant=minbase $suite from $url into $root (log: $log)"
[ ! -e "$root" ] || [ -z "$(ls -A "$root")" ] || fail "$root is not empty"
mmdebstrap --variant=minbase "$suite" "$root" "$url" >"$log" 2>&1 ||
  { tail -n 30 "$log" >&2; fail "mmdebstrap failed"; }
packages() { chroot "$root" dpkg-query -W -f='.\n' | wc -l; }
installed_mb() { chroot "$root" dpkg-query -W -f='${Installed-Size}\n' | awk '{ kb += $1 } END { print int(kb / 1024) }'; }
downloaded_mb() { du -sm "$root/var/cache/apt/archives" | cut -f1; }
base=$(packages) base_mb=$(installed_mb)
lap
say "minimal system: $base packages, $(du -sm --one-file-system "$root" | cut -f1) MB ($took)"

# The clone: what is committed at HEAD, nothing of this work tree's builds or changes.
dest=/root/src/alglibrary
git clone --quiet --no-hardlinks "$top" "$root$dest"
git -C "$root$dest" checkout --quiet --detach "$(git -C "$top" rev-parse HEAD)"
say "clone of $(git -C "$top" rev-parse --short HEAD) copied in"

cp /etc/resolv.conf "$root/etc/resolv.conf"
# The machine's trust anchors, as its mirror: where the network passes through a proxy of its
# own certificate (the host trusts it in its bundle), the chroot's npm must trust it too.
host_ca=
if [ -f /etc/ssl/certs/ca-certificates.crt ]; then
  cp /etc/ssl/certs/ca-certificates.crt "$root/etc/alg-host-ca.crt"
  host_ca=NODE_EXTRA_CA_CERTS=/etc/alg-host-ca.crt
fi
for fs in proc sys dev dev/pts; do
  mount --bind "/$fs" "$root/$fs"
  mounts+=("$root/$fs")
done

in_chroot() {  # a login-like environment of root, without CI and the caller's variables
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 $host_ca \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd $dest && $1"
}
say "demo: bash scripts/demo.sh"
in_chroot "bash scripts/demo.sh" >"$root.demo.txt" 2>&1 ||
  { tail -n 40 "$root.demo.txt" >&2; fail "the demo failed"; }
grep '^install-deps' "$root.demo.txt" || true
grep -q '^windows evaluated  *118  *116$' "$root.demo.txt" ||
  { cat "$root.demo.txt" >&2; fail "the demo's summary is not the README's"; }
lap
say "demo passed ($took): $(($(packages) - base)) packages installed, $(downloaded_mb) MB downloaded, $(($(installed_mb) - base_mb)) MB installed"

say "tests: bash scripts/test.sh"
in_chroot "bash scripts/test.sh" >"$root.test.txt" 2>&1 ||
  { tail -n 80 "$root.test.txt" >&2; fail "the tests failed"; }
grep -E '^install-deps|tests passed|Skipped|Not Run' "$root.test.txt" || true
lap
say "tests passed ($took)"

# The README's pip lines, typed as written (into the new system's root home).
pip_lines=$(grep -E '^(python3 -m venv |~/alg-env/bin/python -m pip )' "$root$dest/README.md")
[ "$(wc -l <<<"$pip_lines")" = 2 ] || fail "the README's two pip lines were not found"
say "pip: $(tr '\n' ';' <<<"$pip_lines")"
in_chroot "$pip_lines"$'\n'"ALGLIBRARY_LIBDIR=build ~/alg-env/bin/python -c 'import alglibrary; print(alglibrary.__file__, alglibrary.lib.ALG_WINDOW)'" \
  >"$root.pip.txt" 2>&1 || { cat "$root.pip.txt" >&2; fail "the README's pip lines failed"; }
grep -q '^/root/alg-env/.* 512$' "$root.pip.txt" || { cat "$root.pip.txt" >&2; fail "pip's package was not the one imported"; }
lap
say "pip lines passed ($took)"

say "installed $(($(packages) - base)) packages beyond the minimal system's $base" \
  "($(downloaded_mb) MB downloaded, $(($(installed_mb) - base_mb)) MB installed;" \
  "$(du -sm --one-file-system "$root" | cut -f1) MB in all with the builds)"
say "$(chroot "$root" java -version 2>&1 | head -n 1), $(chroot "$root" g++ --version | head -n 1)"
say "done in $((SECONDS - start)) s"
rm -f "$root.demo.txt" "$root.test.txt" "$root.pip.txt" "$log"
