#!/usr/bin/env bash
# Opens the manager in a real window (Xvfb + openbox), checks that its content is 595 wide, takes a
# screenshot, closes it as a user would (alt+F4) and checks that it ended cleanly and left no process.
# Usage: run-manager-window-test.sh <manager program> <snapshot folder>
set -euo pipefail

program="$1"
snapshots="$2"
mkdir -p "$snapshots"

work="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
app_pid=""

cleanup() {
    for pid in $app_pid $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# A free display number, chosen by the server itself.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

export HOME="$work/home"
mkdir -p "$HOME"
openbox > "$work/openbox.log" 2>&1 &
wm_pid=$!
sleep 0.5

"$program" > "$work/manager.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 200); do
    window="$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the manager ended before showing its window: $(cat "$work/manager.log")"
    sleep 0.05
done
[ -n "$window" ] || fail "no manager window appeared"
sleep 0.5

width="$(xwininfo -id "$window" | awk '/^  Width:/ { print $2 }')"
height="$(xwininfo -id "$window" | awk '/^  Height:/ { print $2 }')"
name="$(xdotool getwindowname "$window")"
echo "window $window: ${width}x${height} \"$name\""
[ "$width" = "595" ] || fail "content width is $width, not 595"
[ "$height" -gt 300 ] || fail "content height $height is too small"
[ "$name" = "Halcyra Manager" ] || fail "window title is \"$name\""

import -window root "$snapshots/manager-window.png"

children="$(pgrep -P "$app_pid" || true)"
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4

status=""
for _ in $(seq 200); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        wait "$app_pid" && status=0 || status=$?
        break
    fi
    sleep 0.05
done
[ -n "$status" ] || fail "the manager did not end after alt+F4"
app_pid=""
[ "$status" = "0" ] || fail "the manager ended with status $status"

for child in $children; do
    kill -0 "$child" 2>/dev/null && fail "process $child of the manager is still running"
done
echo "the manager closed cleanly"
