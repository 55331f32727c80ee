# What the desktop scripts (smoke.sh, scripts/desktop-screenshots) share: stopping what they started,
# waiting for a condition, a private Xvfb display and the seed library to start from.
# Sourced with WORK set to a scratch folder and fail() defined.

XVFB_PID=
WM_PID=
APP_PID=
# Ends a process we started: politely, then for certain, so a hung program never hangs
# the test run.
stop() {
  local pid=$1
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 25); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
cleanup() {
  [ -n "$APP_PID" ] && stop "$APP_PID"
  [ -n "$WM_PID" ] && stop "$WM_PID"
  [ -n "$XVFB_PID" ] && stop "$XVFB_PID"
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"
}

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  while ((SECONDS < end)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}

# Starts Xvfb on a free display number and exports DISPLAY; returns 1 when it cannot.
start_xvfb() {
  command -v Xvfb >/dev/null || return 1
  for n in $(seq 91 130); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    if wait_for 10 xdpyinfo; then return 0; fi
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
  done
  return 1
}

# Starts openbox on the display: focus, stacking, frames and full screen as a desktop has
# them. Returns 1 when it is missing or does not come up.
start_wm() {
  command -v openbox >/dev/null || return 1
  openbox --sm-disable >"$WORK/wm.log" 2>&1 &
  WM_PID=$!
  wait_for 10 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
}

# RESOURCE_ARGS: none; the program finds the resources the build made in data/ (the seed
# song library among them), and a run without them stops here with the reason.
seed_resources() {
  RESOURCE_ARGS=()
  [ -f "$ROOT/data/songs.db" ] || fail "data/songs.db is missing: run make build first"
}
