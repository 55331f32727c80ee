#!/usr/bin/env bash
# The program as users get it: the Debian package and `make install`.
#   tests/package/check.sh [build folder]     (default build; scripts/test runs it)
# Builds the .deb with CPack; lintian finds no errors; the desktop entry and the AppStream
# file pass their validators; apt resolves the package's dependencies; the package holds the
# icon sizes, man page and copyright. Unpacked into a temporary root and run from outside
# the source tree, the binary finds the seed songs and the three Bibles, opens its console
# under Xvfb with the window class the desktop entry names and an icon, and a start-up
# failure shows a dialog. `make install` into a temporary prefix runs from there, and
# `make uninstall` leaves nothing behind.
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${1:-build}
APP_ID=app.candlewick.desktop
WORK=$(mktemp -d "${TMPDIR:-/tmp}/candlewick-package.XXXXXX")
fail() {
  echo "package: FAIL: $*" >&2
  [ -f "$WORK/app.log" ] && { echo "--- program output ---" >&2; tail -n 30 "$WORK/app.log" | cut -c1-300 >&2; }
  exit 1
}
# shellcheck source=tests/desktop/lib.sh
. "$ROOT/tests/desktop/lib.sh"
trap cleanup EXIT
for tool in cpack dpkg-deb lintian desktop-file-validate appstreamcli apt-get Xvfb xdotool xprop; do
  command -v $tool >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done

echo "package: building the .deb"
rm -f "$BUILD"/candlewick_*.deb
(cd "$BUILD" && cpack -G DEB >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log" >&2; fail "cpack failed"; }
DEB=$(ls "$BUILD"/candlewick_*_*.deb 2>/dev/null | head -n 1)
[ -n "$DEB" ] || fail "cpack made no $BUILD/candlewick_<version>_<arch>.deb"
VERSION=$(dpkg-deb -f "$DEB" Version)
[ "$(basename "$DEB")" = "candlewick_${VERSION}_$(dpkg --print-architecture).deb" ] || fail "the package is named $(basename "$DEB")"
dpkg-deb -f "$DEB" Depends | grep -q 'libwebkit2gtk-4.1-0' || fail "Depends does not name the libraries the binary links: $(dpkg-deb -f "$DEB" Depends)"
dpkg-deb -f "$DEB" Recommends | grep -q 'gstreamer1.0-libav' || fail "Recommends lacks the GStreamer plug-ins"

echo "package: lintian"
lintian --fail-on error --tag-display-limit 0 "$DEB" >"$WORK/lintian.log" 2>&1 || { cat "$WORK/lintian.log" >&2; fail "lintian reports errors"; }
grep -E '^[EW]: ' "$WORK/lintian.log" | sed 's/^/package: lintian: /'

echo "package: what it holds"
dpkg-deb -x "$DEB" "$WORK/root" || fail "dpkg-deb -x failed"
R=$WORK/root/usr
for f in bin/candlewick share/applications/$APP_ID.desktop share/metainfo/$APP_ID.metainfo.xml \
  share/icons/hicolor/scalable/apps/$APP_ID.svg share/man/man1/candlewick.1.gz share/doc/candlewick/copyright \
  share/candlewick/data/songs.db share/candlewick/data/crossrefs.sqlite share/candlewick/ui/index.html; do
  [ -s "$R/$f" ] || fail "the package has no /usr/$f"
done
for size in 16 22 24 32 48 64 128 256 512; do
  png=$R/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png
  [ -s "$png" ] || fail "the package has no ${size} px icon"
  [ "$(file -b "$png" | grep -o '[0-9]* x [0-9]*')" = "$size x $size" ] || fail "the ${size} px icon is $(file -b "$png")"
done
[ ! -e "$R/share/candlewick/ui/dev" ] || fail "the package ships ui/dev"
for terms in "OFL-1.1" "License: ISC" "CC-BY-4.0" "OpenBible.info" "World English Bible" "King James" "Sathyavedapusthakam" "Expat"; do
  grep -qF "$terms" "$R/share/doc/candlewick/copyright" || fail "the copyright file does not cover \"$terms\""
done
zcat "$R/share/man/man1/candlewick.1.gz" | grep -q '^\.TH CANDLEWICK 1' || fail "the man page has no .TH line"

echo "package: desktop-file-validate, appstreamcli validate"
desktop-file-validate "$R/share/applications/$APP_ID.desktop" || fail "desktop-file-validate rejects the desktop entry"
# --no-net: the screenshots' addresses are on the project's site, not on this machine.
appstreamcli validate --no-net --explain "$R/share/metainfo/$APP_ID.metainfo.xml" >"$WORK/appstream.log" 2>&1 ||
  { cat "$WORK/appstream.log" >&2; fail "appstreamcli rejects the metainfo"; }

echo "package: apt-get install --simulate"
apt-get install --simulate "$(realpath "$DEB")" >"$WORK/apt.log" 2>&1 || { cat "$WORK/apt.log" >&2; fail "apt cannot resolve the package"; }
grep -qE '^(Inst|Conf) candlewick|candlewick is already the newest' "$WORK/apt.log" || { cat "$WORK/apt.log" >&2; fail "apt would not install candlewick"; }

# Run from a folder of its own, so nothing can be found below the working folder.
headless() {  # headless <candlewick> <data dir>
  local exe=$1 data=$2 out
  (cd "$WORK" && "$exe" --version) | grep -qx "candlewick $VERSION" || fail "$exe --version does not say $VERSION"
  out=$(cd "$WORK" && "$exe" --data-dir "$data" call search_songs '{"query":"amazing grace","lang":null}') ||
    fail "$exe call search_songs failed"
  grep -qF '"Amazing Grace"' <<<"$out" || fail "$exe did not find the seed song Amazing Grace: $out"
  out=$(cd "$WORK" && "$exe" --data-dir "$data" call bible_versions '{}') || fail "$exe call bible_versions failed"
  for id in web kjv mal1910; do
    grep -qF "\"id\":\"$id\"" <<<"$out" || fail "$exe does not list the shipped Bible $id: $out"
  done
}
echo "package: the unpacked binary, headless"
headless "$R/bin/candlewick" "$WORK/data"

echo "package: the unpacked binary under Xvfb"
start_xvfb || fail "Xvfb could not start"
(cd "$WORK" && CANDLEWICK_TRACE=1 exec "$R/bin/candlewick" --data-dir "$WORK/data") >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for 30 sh -c "xdotool search --onlyvisible --name '^Candlewick\$'" || fail "the console window did not appear"
MAIN=$(xdotool search --onlyvisible --name '^Candlewick$' | head -n 1)
wait_for 30 grep -qE '\[candlewick main\] answer /__ipc/bible_versions \{"ok":true.*"id":"mal1910"' "$WORK/app.log" ||
  fail "the console did not list the shipped Bibles over the bridge"
class=$(sed -n 's/^StartupWMClass=//p' "$R/share/applications/$APP_ID.desktop")
xprop -id "$MAIN" WM_CLASS | grep -qF "= \"$class\", \"$class\"" || fail "WM_CLASS is $(xprop -id "$MAIN" WM_CLASS), the desktop entry says $class"
xprop -id "$MAIN" _NET_WM_ICON | head -n 1 | grep -q 'Icon (16 x 16)' || fail "the window has no 16 px icon"
stop "$APP_PID"
APP_PID=

echo "package: a start-up failure shows a dialog"
echo x >"$WORK/plain-file"
(cd "$WORK" && exec "$R/bin/candlewick" --data-dir "$WORK/plain-file/data") >"$WORK/app.log" 2>"$WORK/stderr.log" &
APP_PID=$!
wait_for 30 sh -c "xdotool search --onlyvisible --name '^Candlewick\$'" || fail "no dialog appeared"
DIALOG=$(xdotool search --onlyvisible --name '^Candlewick$' | head -n 1)
[ -s "$WORK/stderr.log" ] || fail "the failure was not written to standard error"
xprop -id "$DIALOG" _NET_WM_WINDOW_TYPE | grep -q DIALOG || fail "the window shown is not a dialog"
xdotool windowfocus --sync "$DIALOG" >/dev/null 2>&1 || xdotool windowfocus "$DIALOG"
xdotool key Escape
wait_for 15 sh -c "! kill -0 $APP_PID" || fail "closing the dialog did not end the program"
wait "$APP_PID"
status=$?
APP_PID=
[ "$status" = 1 ] || fail "the program ended with $status after a failed start, not 1"

echo "package: make install, make uninstall"
PREFIX=$WORK/prefix
BUILD_DIR=$BUILD make --no-print-directory install BUILD="$BUILD" PREFIX="$PREFIX" >"$WORK/install.log" 2>&1 ||
  { tail -n 20 "$WORK/install.log" >&2; fail "make install failed"; }
[ -x "$PREFIX/bin/candlewick" ] || fail "make install put no bin/candlewick under $PREFIX"
headless "$PREFIX/bin/candlewick" "$WORK/data2"
make --no-print-directory uninstall PREFIX="$PREFIX" >"$WORK/uninstall.log" 2>&1 || { cat "$WORK/uninstall.log" >&2; fail "make uninstall failed"; }
left=$(find "$PREFIX" -mindepth 1 | head -n 5)
[ -z "$left" ] || fail "make uninstall left $left"
echo "package: all passed"
