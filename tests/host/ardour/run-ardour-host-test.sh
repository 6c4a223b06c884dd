#!/usr/bin/env bash
# Real-host test: Ardour 7, headless through its Lua interpreter, loads both bundles, plays a 1 kHz sine at
# -6 dBFS through "Halcyra FX" with its monitor gain at -24 dB and checks the level Ardour's meter reads.
# (Ardour 7.3's export aborts now and then inside its own export graph, so the level is read from the
# track's peak meter rather than from an exported file.)
# Usage: run-ardour-host-test.sh <Halcyra FX.so> <Halcyra.so> (the binaries inside the two bundles)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/hlc-ardour-XXXXXX)"
trap 'rm -rf "$work"' EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" HLC_ARDOUR_DIR="$work/run"
mkdir -p "$HOME/.vst3" "$HLC_ARDOUR_DIR"
# <Name>.vst3/Contents/x86_64-linux/<Name>.so
for binary in "$1" "$2"; do
    cp -r "$(dirname "$(dirname "$(dirname "$binary")")")" "$HOME/.vst3/"
done

# Ardour trusts a cache entry only when it is strictly newer than the bundle; a copy and a scan within the
# same second would leave the plug-ins unloadable.
find "$HOME/.vst3" -exec touch -d "1 minute ago" {} +

# Ardour only reads its plug-in cache, which its scanner writes per bundle path.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME"/.vst3/*.vst3 > "$work/scan.log" 2>&1

# The Lua script leaves with os.exit once it has measured: closing an Ardour 7.3 session aborts now and then.
status=0
timeout 300 ardour7-lua "$here/ArdourHostTest.lua" > "$work/ardour.log" 2>&1 || status=$?
grep "^HLC_" "$work/ardour.log" || true
peak="$(sed -n 's/^HLC_PEAK_DB=//p' "$work/ardour.log")"
[ -n "$peak" ] || { echo "ardour7-lua exited with $status before measuring"; cat "$work/scan.log" "$work/ardour.log"; exit 1; }

# Ardour 7.3's own teardown (the Lua interpreter's exit) crashes now and then; once both bundles have loaded
# and the level is measured, a non-zero exit after that is reported but does not decide the test.
[ "$status" -eq 0 ] || echo "warning: ardour7-lua exited with $status after the measurement"

# -6 dBFS from the generator, -24 dB from the plug-in.
awk -v peak="$peak" 'BEGIN {
    expected = -30.0
    printf "track peak %.2f dBFS, expected %.2f dBFS\n", peak, expected
    exit (peak > expected - 0.3 && peak < expected + 0.3) ? 0 : 1
}'
