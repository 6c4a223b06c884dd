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

source "$(dirname "$0")/../support/virtual-desktop.sh"

export HOME="$work/home"
mkdir -p "$HOME"
start_virtual_desktop 1280x1024

# In a session of its own, so that everything the program starts can be found by its process group even
# after the program has ended (a child's process id alone may already belong to someone else by then).
setsid "$program" > "$work/manager.log" 2>&1 &
app_pid=$!

# The program's visible top-level window, once it has its settled size: the window manager and the program
# agree on it in more than one step (width and height may arrive apart), so a size counts once it has held
# for half a second.
size_of() { xwininfo -id "$1" 2>/dev/null | awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w "x" h }'; }
window=""
width=""
height=""
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
    for candidate in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
        size="$(size_of "$candidate")"
        w="${size%x*}"
        if [ -n "$w" ] && [ "$w" -gt 200 ]; then
            sleep 0.5
            if [ "$(size_of "$candidate")" = "$size" ]; then
                window="$candidate"
                width="$w"
                height="${size#*x}"
            fi
        fi
    done
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the manager ended before showing its window: $(cat "$work/manager.log")"
    sleep 0.05
done
[ -n "$window" ] || fail "no manager window settled: $(for w in $(xdotool search --pid "$app_pid" 2>/dev/null); do xwininfo -id "$w" | grep -E 'xwininfo|Width|Height|Map State'; xprop -id "$w" WM_CLASS _NET_WM_WINDOW_TYPE; done)"

name="$(xdotool getwindowname "$window")"
echo "window $window: ${width}x${height} \"$name\""
[ "$width" = "595" ] || fail "content width is $width, not 595"
[ "$height" -gt 300 ] || fail "content height $height is too small"
[ "$name" = "Halcyra Manager" ] || fail "window title is \"$name\""

import -window root "$snapshots/manager-window.png"

xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4

status=""
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ]; do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        wait "$app_pid" && status=0 || status=$?
        break
    fi
    sleep 0.05
done
[ -n "$status" ] || fail "the manager did not end after alt+F4"
pgid="$app_pid"
app_pid=""
[ "$status" = "0" ] || fail "the manager ended with status $status: $(tail -c 4000 "$work/manager.log")"

# A helper JUCE started just before the end (it asks gsettings for the desktop theme) lingers until reaped.
if ! wait_for 5 bash -c "! pgrep -g $pgid"; then
    ps -o pid,stat,cmd -g "$pgid" >&2 || true
    fail "processes of the manager are still running"
fi
echo "the manager closed cleanly"
