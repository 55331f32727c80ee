#!/usr/bin/env bash
# Desktop smoke test: the real desktop shell (GTK + WebKitGTK) under Xvfb with a window
# manager (openbox).
#   tests/desktop/smoke.sh [path/to/candlewick]
# Checks: the console window appears with the keyboard, gets the version over the bridge
# and lists the seed library's songs;
# open_screen puts a full-screen "Candlewick Output" window over the display and the stream
# window's content is 1920x1080, titled with its size and stacked below the console, while
# the console keeps the keyboard; a second start brings the console to the front and exits
# without starting up, and a command on the held folder is refused; Escape in the output
# the operator clicks closes it and the console hears screen:closed; identify_screens shows its
# window, placed and sized for the display, and it closes by itself; the menu's Ctrl+N
# reaches the console and opens the song editor; a PNG, an MP4 and an MP3 made by ffmpeg
# import, with thumbnails made by WebKitGTK; Ctrl+Q ends the program with exit code 0, and
# the next start puts the console back where it was moved to.
# Skips (exit 0, with a message) only when Xvfb cannot start.
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
EXE=${1:-build/candlewick}
[ -x "$EXE" ] || { echo "smoke: $EXE is not built" >&2; exit 1; }
EXE=$(realpath "$EXE")

WORK=$(mktemp -d "${TMPDIR:-/tmp}/candlewick-smoke.XXXXXX")
fail() {
  echo "smoke: FAIL: $*" >&2
  echo "--- program output ---" >&2
  cat "$WORK/app.log" >&2 2>/dev/null
  exit 1
}
# shellcheck source=tests/desktop/lib.sh
. "$ROOT/tests/desktop/lib.sh"
trap cleanup EXIT

# ---- Xvfb ------------------------------------------------------------------------------
command -v Xvfb >/dev/null || { echo "smoke: SKIPPED: Xvfb is not installed (apt-get install xvfb)"; exit 0; }
if ! start_xvfb; then
  echo "smoke: SKIPPED: Xvfb could not start: $(tail -n 3 "$WORK/xvfb.log" 2>/dev/null)"
  exit 0
fi
for tool in xdotool xwininfo xprop; do
  command -v $tool >/dev/null || fail "$tool is missing (apt-get install xdotool x11-utils)"
done
# A window manager decides focus, stacking and frames: what the operator's desktop does.
start_wm || fail "openbox did not start (scripts/setup installs it): $(tail -n 3 "$WORK/wm.log" 2>/dev/null)"

# ---- the program -----------------------------------------------------------------------
seed_resources
VERSION=$("$EXE" --data-dir "$WORK/data" "${RESOURCE_ARGS[@]}" call get_app_version | tr -d '"')
[ -n "$VERSION" ] || fail "get_app_version gave nothing"

# A picture in the media folder, one beside it and a link leading out of it.
mkdir -p "$WORK/data/media"
PNG='iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='
echo "$PNG" | base64 -d >"$WORK/data/media/probe.png"
echo "$PNG" | base64 -d >"$WORK/data/outside.png"
ln -s "$WORK/data/outside.png" "$WORK/data/media/link.png"
# A 2-second H.264/AAC MP4 and an MP3, made here, for the page to import.
command -v ffmpeg >/dev/null || fail "ffmpeg is missing (scripts/setup installs it)"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=320x180:rate=15:duration=2 \
  -f lavfi -i sine=duration=2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest \
  "$WORK/clip.mp4" || fail "ffmpeg could not make an MP4"
ffmpeg -hide_banner -loglevel error -f lavfi -i sine=duration=2 -c:a libmp3lame "$WORK/tune.mp3" ||
  fail "ffmpeg could not make an MP3"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=640x360 -frames:v 1 "$WORK/picture.png" ||
  fail "ffmpeg could not make a PNG"
{
  printf 'window.__smokeMedia = %s;\n' "\"$WORK/data/media\""
  printf 'window.__smokeImport = ["%s", "%s", "%s"];\n' "$WORK/clip.mp4" "$WORK/tune.mp3" "$WORK/picture.png"
  cat "$ROOT/tests/desktop/smoke-page.js"
} >"$WORK/page.js"

CANDLEWICK_TRACE=1 CANDLEWICK_TEST_SCRIPT="$WORK/page.js" \
  "$EXE" --data-dir "$WORK/data" "${RESOURCE_ARGS[@]}" >"$WORK/app.log" 2>&1 &
APP_PID=$!
starts() { grep -c ' started on linux ' "$WORK/data/logs/candlewick.log"; }

logged() { grep -qF -- "$1" "$WORK/app.log"; }
# xdotool gives up (BadWindow) when some window goes while it reads the list (the identify
# windows come and go by themselves), so a search that finds nothing is asked again.
# Only shown windows: GTK also names an unmapped group leader after the program.
window_id() {
  local id
  for _ in $(seq 1 50); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && break
    sleep 0.2
  done
  echo "$id"
}
geometry() {  # "X Y W H" of a window
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# The operator's click into a window (click to focus, as desktops do).
click_into() { xdotool mousemove --window "$1" 200 200 click 1; }
# Client windows bottom to top, as the window manager stacks them.
stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'; }
below() {  # whether window $1 is stacked below window $2
  local list i=0 a=-1 b=-1
  read -ra list < <(stacking)
  for w in "${list[@]}"; do
    [ $((w)) -eq $(($1)) ] && a=$i
    [ $((w)) -eq $(($2)) ] && b=$i
    i=$((i + 1))
  done
  [ $a -ge 0 ] && [ $b -ge 0 ] && [ $a -lt $b ]
}

echo "smoke: console window"
wait_for 30 sh -c "xdotool search --name '^Candlewick\$'" || fail "the console window did not appear"
MAIN=$(window_id Candlewick)
wait_for 30 logged "[candlewick main] answer /__ipc/get_app_version {\"ok\":true,\"value\":\"$VERSION\"}" ||
  fail "the console did not get the version $VERSION over the bridge"
wait_for 20 logged "[smoke] console ready" || fail "the console page did not finish starting"
wait_for 10 active_is "$MAIN" || fail "the console did not get the keyboard when it opened"
wait_for 20 logged "[smoke] songs listed" || fail "the song list stayed empty"
grep -qE '\[smoke\] songs listed [1-9][0-9]* songs?' "$WORK/app.log" || fail "the song list does not count the seed library's songs"

echo "smoke: media through the media server"
wait_for 15 logged "[smoke] asset link out" || fail "the page did not try the media server"
logged "[smoke] asset inside true" || fail "a picture in the media folder did not load"
logged "[smoke] asset outside false" || fail "a picture outside the media folder loaded"
logged "[smoke] asset link out false" || fail "a link out of the media folder loaded"

# WebKitGTK plays video and audio through GStreamer, so this also shows the plug-ins the
# set-up installs are there and that GStreamer can read what the media server sends.
echo "smoke: a PNG, an MP4 and an MP3 imported in WebKitGTK"
wait_for 90 logged "[smoke] media audio kept" || fail "importing the PNG, MP4 and MP3 did not finish"
logged "[smoke] media image thumb true" || fail "the PNG got no thumbnail"
logged "[smoke] media video thumb true" || fail "the MP4 got no thumbnail: $(grep -F '[smoke] media notes' "$WORK/app.log")"
logged "[smoke] media audio kept true (3 of 3)" || fail "the MP3 was not kept: $(grep -F '[smoke] media notes' "$WORK/app.log")"
logged '[smoke] media notes []' || fail "importing gave notes: $(grep -F '[smoke] media notes' "$WORK/app.log")"

echo "smoke: open_screen on the display"
wait_for 30 logged "[smoke] opened out-0" || fail "open_screen did not answer"
OUT=$(window_id "Candlewick Output")
[ -n "$OUT" ] || fail "no window titled Candlewick Output"
wait_for 10 viewable "$OUT" || fail "the output window is not shown"
read -r X Y W H < <(geometry "$OUT")
[ "$X $Y $W $H" = "0 0 1920 1080" ] || fail "the output window covers $W x $H at $X,$Y instead of the whole display"
wait_for 15 logged "[candlewick out-0] event output:state" || true  # no console pushes state yet
wait_for 15 logged "[candlewick main] event output:ready {\"label\":\"out-0\"}" ||
  fail "the console did not hear output:ready from out-0"

echo "smoke: the stream window"
wait_for 30 logged "[smoke] opened stream" || fail "open_stream_window did not answer"
STREAM=$(window_id "Candlewick stream 1920×1080")
[ -n "$STREAM" ] || fail "no window titled Candlewick stream 1920×1080: $(xdotool search --name Candlewick getwindowname %@ 2>/dev/null | tr '\n' ';')"
wait_for 10 viewable "$STREAM" || fail "the stream window is not shown"
read -r X Y W H < <(geometry "$STREAM")
[ "$W $H" = "1920 1080" ] || fail "the stream window's content is $W x $H, not 1920 x 1080"
wait_for 15 logged "[candlewick main] event output:ready {\"label\":\"out-stream\"}" ||
  fail "the console did not hear output:ready from the stream window"
below "$STREAM" "$MAIN" || fail "the stream window is stacked above the console: $(stacking)"

echo "smoke: the console keeps the keyboard"
active_is "$MAIN" || fail "window $(xdotool getactivewindow) took the keyboard from the console after the screens opened"

echo "smoke: a second start shows the running console"
click_into "$OUT"
wait_for 10 active_is "$OUT" || fail "a click did not give the output window the keyboard"
BEFORE=$(starts)
"$EXE" --data-dir "$WORK/data" "${RESOURCE_ARGS[@]}" >"$WORK/second.log" 2>&1
CODE=$?
[ "$CODE" -eq 0 ] || fail "the second start ended with $CODE: $(cat "$WORK/second.log")"
grep -qF "Candlewick is already open on the data folder $WORK/data; its window was brought to the front." "$WORK/second.log" ||
  fail "the second start said: $(cat "$WORK/second.log")"
wait_for 10 active_is "$MAIN" || fail "the second start did not bring the console to the front"
[ "$(starts)" = "$BEFORE" ] || fail "the second start ran a start-up on the data folder"
[ "$(xdotool search --onlyvisible --name '^Candlewick$' | wc -l)" -eq 1 ] || fail "a second console opened"
"$EXE" --data-dir "$WORK/data" "${RESOURCE_ARGS[@]}" call get_app_version >"$WORK/second.log" 2>&1 &&
  fail "a command ran on the folder the program holds"
grep -qF "Another Candlewick is already using the data folder $WORK/data." "$WORK/second.log" ||
  fail "a command on the held folder said: $(cat "$WORK/second.log")"
[ "$(starts)" = "$BEFORE" ] || fail "the refused command ran a start-up on the data folder"

echo "smoke: Escape in the output"
click_into "$OUT"
wait_for 10 active_is "$OUT" || fail "a click did not give the output window the keyboard"
xdotool key Escape
wait_for 15 logged "[candlewick main] event screen:closed \"out-0\"" || fail "the console did not hear screen:closed"
wait_for 10 sh -c "! xdotool search --name '^Candlewick Output\$'" || fail "the output window is still there"
# Asked again for a while: the console's script opens the identify windows as soon as it
# hears screen:closed (see window_id).
[ -n "$(window_id Candlewick)" ] || fail "Escape closed the console too"

echo "smoke: identify_screens"
wait_for 15 logged "[smoke] identify shown" || fail "identify_screens did not answer"
ID=$(window_id "Candlewick Identify")
[ -n "$ID" ] || fail "no identify window"
read -r X Y W H < <(geometry "$ID")
[ "$X $Y $W $H" = "640 360 640 360" ] || fail "the identify window is $W x $H at $X,$Y, not 640 x 360 at 640,360"
wait_for 10 sh -c "! xdotool search --name '^Candlewick Identify\$'" || fail "the identify window did not close by itself"

echo "smoke: menu accelerator"
xdotool windowactivate "$MAIN" >/dev/null 2>&1
wait_for 10 active_is "$MAIN" || fail "the console did not take the keyboard back"
xdotool key ctrl+n
wait_for 10 logged "[candlewick main] event menu:new-song null" || fail "Ctrl+N did not emit menu:new-song"
wait_for 15 logged "[smoke] new song dialog open" || fail "Ctrl+N did not open the New song dialog"

echo "smoke: the console's place is kept"
xdotool key Escape  # the song editor
sized() { read -r _ _ W H < <(geometry "$MAIN") && [ "$W $H" = "1000 650" ]; }
moved() { [ "$(geometry "$MAIN")" != "$1" ]; }
xdotool windowsize "$MAIN" 1000 650
wait_for 10 sized || fail "the console did not take the size 1000 x 650: $(geometry "$MAIN")"
SIZED=$(geometry "$MAIN")
xdotool windowmove "$MAIN" 150 120
wait_for 10 moved "$SIZED" || fail "the console did not move from $SIZED"
PLACE=$(geometry "$MAIN")

echo "smoke: quit"
xdotool windowactivate "$MAIN" >/dev/null 2>&1
wait_for 10 active_is "$MAIN" || fail "the console did not take the keyboard back"
xdotool key ctrl+q
for _ in $(seq 1 50); do
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$APP_PID" 2>/dev/null; then fail "the program did not end after Ctrl+Q"; fi
wait "$APP_PID"
CODE=$?
APP_PID=
[ "$CODE" -eq 0 ] || fail "the program ended with exit code $CODE"
if grep -E 'CRITICAL|Segmentation|PANIC' "$WORK/app.log" >/dev/null; then fail "the program reported errors"; fi
grep -F '[smoke] FAILED' "$WORK/app.log" && fail "the page script failed"

[ -f "$WORK/data/window.json" ] || fail "the console's place was not kept in window.json"
"$EXE" --data-dir "$WORK/data" "${RESOURCE_ARGS[@]}" >"$WORK/app2.log" 2>&1 &
APP_PID=$!
wait_for 30 sh -c "xdotool search --name '^Candlewick\$'" || fail "the console did not open again"
MAIN=$(window_id Candlewick)
wait_for 10 viewable "$MAIN" || fail "the console is not shown again"
placed() { [ "$(geometry "$MAIN")" = "$PLACE" ]; }
wait_for 10 placed ||
  fail "the console came back at $(geometry "$MAIN"), not where it was ($PLACE): $(cat "$WORK/data/window.json")"
stop "$APP_PID"
APP_PID=

echo "smoke: passed"
