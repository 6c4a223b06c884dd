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

# In a sanitised build the leak check stays with the unit tests: at exit the program's X11 libraries, which
# JUCE loads and unloads itself, report their own allocations from a module that is already gone.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# A display of its own. Never :0: JUCE programs started without DISPLAY (the unit tests) connect to :0, and
# would lose their connection when this server goes away.
display=""
for n in $(seq 90 160); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
        display=":$n"
        break
    fi
    xvfb_pid=""
done
[ -n "$display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log" 2>/dev/null)"
export DISPLAY="$display"

export HOME="$work/home"
mkdir -p "$HOME"
openbox > "$work/openbox.log" 2>&1 &
wm_pid=$!
sleep 0.5

"$program" > "$work/manager.log" 2>&1 &
app_pid=$!

# The program's visible top-level window, once it has its settled size.
window=""
width=""
height=""
for _ in $(seq 200); do
    for candidate in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
        w="$(xwininfo -id "$candidate" 2>/dev/null | awk '/^  Width:/ { print $2 }')"
        if [ -n "$w" ] && [ "$w" -gt 200 ]; then
            window="$candidate"
            width="$w"
            height="$(xwininfo -id "$candidate" | awk '/^  Height:/ { print $2 }')"
        fi
    done
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the manager ended before showing its window: $(cat "$work/manager.log")"
    sleep 0.05
done
[ -n "$window" ] || fail "no manager window appeared: $(for w in $(xdotool search --pid "$app_pid" 2>/dev/null); do xwininfo -id "$w" | grep -E 'Width|Height|Map State'; done)"
sleep 0.5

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
[ "$status" = "0" ] || fail "the manager ended with status $status: $(tail -c 4000 "$work/manager.log")"

for child in $children; do
    kill -0 "$child" 2>/dev/null && fail "process $child of the manager is still running"
done
echo "the manager closed cleanly"
