#!/usr/bin/env bash
# The desktop shell serves browser sources too: the real desktop program (GTK + WebKitGTK)
# under Xvfb adds a screen that is only a browser source, made transparent, and puts a
# song's slide live from its console (tests/desktop/source-page.js); headless Chromium,
# as OBS would, opens the address the program gives and must see the lyrics over a
# transparent background. The address still works after the program starts again.
#   tests/desktop/source.sh [path/to/candlewick]
# Skips (exit 0, with a message) only when Xvfb cannot start.
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
EXE=${1:-build/candlewick}
[ -x "$EXE" ] || { echo "source: $EXE is not built" >&2; exit 1; }
EXE=$(realpath "$EXE")

WORK=$(mktemp -d "${TMPDIR:-/tmp}/candlewick-source.XXXXXX")
fail() {
  echo "source: FAIL: $*" >&2
  echo "--- program output ---" >&2
  cat "$WORK/app.log" >&2 2>/dev/null
  exit 1
}
# shellcheck source=tests/desktop/lib.sh
. "$ROOT/tests/desktop/lib.sh"
trap cleanup EXIT

command -v Xvfb >/dev/null || { echo "source: SKIPPED: Xvfb is not installed (apt-get install xvfb)"; exit 0; }
if ! start_xvfb; then
  echo "source: SKIPPED: Xvfb could not start: $(tail -n 3 "$WORK/xvfb.log" 2>/dev/null)"
  exit 0
fi
start_wm || fail "openbox did not start (scripts/setup installs it): $(tail -n 3 "$WORK/wm.log" 2>/dev/null)"
seed_resources
SHOTS="$ROOT/test-results/desktop"
mkdir -p "$SHOTS"

logged() { grep -qF -- "$1" "$WORK/app.log"; }
start_program() {
  CANDLEWICK_TRACE=1 CANDLEWICK_TEST_SCRIPT="$ROOT/tests/desktop/source-page.js" \
    "$EXE" --data-dir "$WORK/data" "${RESOURCE_ARGS[@]}" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
}

echo "source: the desktop program gives a browser source"
start_program
wait_for 60 sh -c "grep -qE '\[source\] (url|FAILED)' '$WORK/app.log'" || fail "the console page did not give an address"
logged "[source] FAILED" && fail "the console page script failed: $(grep -F '[source] FAILED' "$WORK/app.log")"
URL=$(grep -oE '\[source\] url http://127\.0\.0\.1:[0-9]+/source/src-1\?key=[0-9a-f]{64}' "$WORK/app.log" | head -n 1 | cut -d' ' -f3)
[ -n "$URL" ] || fail "no browser source address in the page's log"
grep -qF "${URL#*key=}" "$WORK/data/logs/candlewick.log" && fail "the key is written in the log"

echo "source: headless Chromium draws it transparent"
node "$ROOT/tests/desktop/source-check.js" "$URL" "Amazing grace how sweet the sound" "$SHOTS/source.png" ||
  fail "the browser source did not draw the lyrics over a transparent background"

echo "source: the same address after a restart"
stop "$APP_PID"
APP_PID=
start_program
wait_for 60 sh -c "grep -qE '\[source\] (url|FAILED)' '$WORK/app.log'" || fail "the console page did not start again"
logged "[source] FAILED" && fail "the console page script failed after the restart"
AGAIN=$(grep -oE '\[source\] url [^ ]+' "$WORK/app.log" | head -n 1 | cut -d' ' -f3)
[ "$AGAIN" = "$URL" ] || fail "the address changed across a restart: $URL, then $AGAIN"
node "$ROOT/tests/desktop/source-check.js" "$URL" "Amazing grace how sweet the sound" "$SHOTS/source-again.png" ||
  fail "the browser source did not draw after the restart"
stop "$APP_PID"
APP_PID=
if grep -E 'CRITICAL|Segmentation|PANIC' "$WORK/app.log" >/dev/null; then fail "the program reported errors"; fi
echo "source: passed"
