# Sourced by the real-window tests: a virtual display of their own with a window manager on it.
# The caller provides $work (a folder of its own) and fail(); start_virtual_desktop sets xvfb_pid, wm_pid and
# DISPLAY, for the caller to end them.

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
    local deadline=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

# Usage: start_virtual_desktop WIDTHxHEIGHT
start_virtual_desktop() {
    # Xvfb picks a free display itself: a number chosen here could be taken at the same moment by another
    # test's server, whose end would then take this test's program with it.
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log" 2>/dev/null)"
    export DISPLAY=":$(head -n1 "$work/display")"

    openbox >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    # A window mapped before the window manager runs is never managed, and keeps its first size.
    wait_for 20 bash -c 'xprop -root -notype _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"
}
