#!/usr/bin/env bash
# The installed program is complete: cmake --install into a temporary prefix, then the installed CLI, with no
# INTRO_LETTERS_HOME, makes the user's folder in a temporary XDG data folder from the delivered files; two first
# runs at once both succeed and leave one whole folder.
set -euo pipefail
build="$1"
tmp="$(mktemp -d)"
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
for f in bin/intro-letters bin/intro-letters-cli \
         share/intro-letters/RAZConfig.ini share/intro-letters/schema.sql share/intro-letters/seed.sql \
         share/intro-letters/manual/index.html share/intro-letters/manual/letters.html \
         share/intro-letters/manual/dialogs.txt share/applications/intro-letters.desktop \
         share/icons/hicolor/scalable/apps/intro-letters.svg; do
  [ -e "$tmp/usr/$f" ] || fail "$f is not installed"
done
for s in 16 22 24 32 48 64 128 256; do
  [ -s "$tmp/usr/share/icons/hicolor/${s}x${s}/apps/intro-letters.png" ] || fail "no ${s}px icon"
done
ls "$tmp"/usr/share/intro-letters/Report/*.fr3 >/dev/null 2>&1 || fail "no delivered templates"
grep -q '^Exec=intro-letters$' "$tmp/usr/share/applications/intro-letters.desktop" || fail "desktop entry's Exec"
grep -q '^Categories=Office;$' "$tmp/usr/share/applications/intro-letters.desktop" || fail "desktop entry's category"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$tmp/usr/share/applications/intro-letters.desktop"
fi
# Nothing in the installed tree points back into the build.
if grep -rl --binary-files=text "$build/app" "$tmp/usr/bin" >/dev/null 2>&1; then fail "a binary names the build folder"; fi

# A user's first run: the CLI alone, read-only program files, an empty home.
chmod -R a-w "$tmp/usr"
export XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CONFIG_DIRS="$tmp/etc-xdg" HOME="$tmp/home"
unset INTRO_LETTERS_HOME
mkdir -p "$HOME"
"$tmp/usr/bin/intro-letters-cli" check >"$tmp/check1.out" 2>&1 &
first=$!
"$tmp/usr/bin/intro-letters-cli" check >"$tmp/check2.out" 2>&1 &
second=$!
wait "$first" || { cat "$tmp/check1.out"; fail "first run 1"; }
wait "$second" || { cat "$tmp/check2.out"; fail "first run 2"; }
folder="$XDG_DATA_HOME/intro-letters"
for f in Data/Data.mdb RAZConfig.ini Backup; do [ -e "$folder/$f" ] || fail "$folder/$f was not made"; done
diff -r "$tmp/usr/share/intro-letters/Report" "$folder/Report" || fail "templates differ from the delivered ones"
cmp "$tmp/usr/share/intro-letters/RAZConfig.ini" "$folder/RAZConfig.ini" || fail "settings differ"
[ -w "$folder/RAZConfig.ini" ] || fail "the user's settings are read-only"
leftovers="$(find "$folder" -name '*.new*')"
[ -z "$leftovers" ] || fail "left over: $leftovers"
"$tmp/usr/bin/intro-letters-cli" init --if-missing || fail "init on a made folder"

# An office setting in the system's configuration folder sends everyone to a shared folder.
mkdir -p "$XDG_CONFIG_DIRS/intro-letters"
printf '[Folder]\nHome=%s\n' "$tmp/share/office" >"$XDG_CONFIG_DIRS/intro-letters/intro-letters.ini"
"$tmp/usr/bin/intro-letters-cli" check >/dev/null 2>&1 || fail "check in the configured folder"
[ -e "$tmp/share/office/Data/Data.mdb" ] || fail "the configured folder was not used"
chmod -R u+w "$tmp/usr"
echo "install tree complete"
