#!/usr/bin/env bash
# Real-host test: Ardour 7, headless through its Lua interpreter, loads both bundles, renders a 1 kHz sine at
# -6 dBFS through "Halcyra FX" with its monitor gain at -24 dB, exports it and checks the level.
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

# Ardour only reads its plug-in cache, which its scanner writes per bundle path.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME"/.vst3/*.vst3 > "$work/scan.log" 2>&1

# Closing an Ardour 7.3 session aborts now and then; the script leaves with os.exit right after the export.
timeout 300 ardour7-lua "$here/ArdourHostTest.lua" > "$work/ardour.log" 2>&1 || { cat "$work/scan.log" "$work/ardour.log"; exit 1; }
grep -q "^HLC_EXPORT=true" "$work/ardour.log" || { cat "$work/ardour.log"; exit 1; }
grep "^HLC_" "$work/ardour.log"

/usr/bin/python3 - "$HLC_ARDOUR_DIR/export/hlc.wav" <<'PY'
import sys
import numpy as np
import soundfile as sf

audio, rate = sf.read(sys.argv[1])
steady = audio[rate // 2:]  # the sine generator smooths its level in at the start
peak_db = 20 * np.log10(np.abs(steady).max())
expected_db = -6.0 - 24.0
print(f"exported peak {peak_db:.2f} dBFS, expected {expected_db:.2f} dBFS")
sys.exit(0 if abs(peak_db - expected_db) < 0.3 else 1)
PY
