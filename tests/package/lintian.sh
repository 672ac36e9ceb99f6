#!/usr/bin/env bash
# The Debian package passes Debian's own checks: cpack makes it from the build folder as scripts/package does,
# and lintian may find nothing it calls an error (warnings are listed, not fatal). Also: the programs in it are
# stripped, and it carries the copyright and the changelog of this version.
set -euo pipefail
build="$1"
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (scripts/setup installs it)" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack"; }
deb="$(ls "$tmp"/intro-letters_*.deb)"
[ -f "$deb" ] || fail "no package was made"

dpkg-deb -x "$deb" "$tmp/root"
for f in usr/share/doc/intro-letters/copyright usr/share/doc/intro-letters/changelog.gz; do
  [ -s "$tmp/root/$f" ] || fail "$f is not in the package"
done
version="$(dpkg-deb -f "$deb" Version)"
zcat "$tmp/root/usr/share/doc/intro-letters/changelog.gz" | head -1 | grep -qF "intro-letters ($version)" \
  || fail "the changelog's latest entry is not version $version"
for b in usr/bin/intro-letters usr/bin/intro-letters-cli; do
  if readelf -S "$tmp/root/$b" | grep -qE '\.(debug_info|symtab)\b'; then fail "$b is not stripped"; fi
done

# lintian runs as an unprivileged user, and some of its checks want a writable home.
HOME="$tmp" lintian --fail-on error --no-tag-display-limit "$deb" >"$tmp/lintian.log" 2>&1 || {
  cat "$tmp/lintian.log"
  fail "lintian finds errors in $(basename "$deb")"
}
grep -E '^(E|W):' "$tmp/lintian.log" || true
echo "lintian: no errors"
