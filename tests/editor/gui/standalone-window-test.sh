#!/usr/bin/env bash
# Opens the standalone effect on a virtual display with a window manager, as a user would: waits for its
# window, takes a screenshot, checks the window's size and that it shows something, closes it with Alt+F4
# and checks that the program ended cleanly and left no process behind.
#
# Usage: standalone-window-test.sh <path of the standalone program> <folder for the screenshot>
set -euo pipefail

app="$1"
out="$2"
mkdir -p "$out"
work="$(mktemp -d)"
xvfb_pid="" wm_pid="" app_pid=""

cleanup() {
    # Only what this script started, by process id.
    for pid in "$app_pid" "$wm_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    for pid in "$app_pid" "$wm_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "$0")/../../support/virtual-desktop.sh"

# A fresh user: no saved standalone settings, no engine, nothing from the machine's real user.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" HLC_ENGINE_ROOT="$work/no-engine"
mkdir -p "$HOME"
unset HLC_PLUGIN_JOBS_ROOT HLC_SCNET_DEVICE

start_virtual_desktop 1920x1280

# In a session of its own, so that everything the program starts can be found by its process group.
setsid "$app" >"$work/app.log" 2>&1 &
app_pid=$!

find_window() {
    local best="" best_area=0
    for wid in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
        local geometry w h
        geometry="$(xwininfo -id "$wid")"
        w="$(awk '/^ *Width:/ {print $2}' <<<"$geometry")"
        h="$(awk '/^ *Height:/ {print $2}' <<<"$geometry")"
        if [ $((w * h)) -gt "$best_area" ]; then best="$wid"; best_area=$((w * h)); fi
    done
    [ -n "$best" ] && echo "$best"
}

wait_for 60 find_window || { cat "$work/app.log" >&2; fail "no window appeared"; }
sleep 1.5 # let it paint
wid="$(find_window)"
geometry="$(xwininfo -id "$wid")"
width="$(awk '/^ *Width:/ {print $2}' <<<"$geometry")"
height="$(awk '/^ *Height:/ {print $2}' <<<"$geometry")"
echo "window $wid: ${width} x ${height}"
[ "$width" -ge 1240 ] && [ "$height" -ge 780 ] || fail "window is ${width} x ${height}, smaller than 1240 x 780"

shot="$out/standalone-fx.png"
import -window root "$shot"
window_shot="$out/standalone-fx-window.png"
import -window "$wid" "$window_shot"
colours="$(identify -format '%k' "$window_shot")"
echo "screenshot $shot; the window shows $colours colours"
[ "$colours" -ge 200 ] || fail "the window looks blank ($colours colours)"

xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4
deadline=$((SECONDS + 30))
while kill -0 "$app_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the program did not end after Alt+F4"
    sleep 0.2
done
status=0
wait "$app_pid" || status=$?
pgid="$app_pid"
app_pid=""
[ "$status" -eq 0 ] || { cat "$work/app.log" >&2; fail "the program ended with status $status"; }

# A helper JUCE started just before the end (it asks gsettings for the desktop theme) lingers until reaped.
if ! wait_for 5 bash -c "! pgrep -g $pgid"; then
    ps -o pid,stat,cmd -g "$pgid" >&2 || true
    fail "processes of the program are still running"
fi

echo "PASS"
