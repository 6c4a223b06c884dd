#!/usr/bin/env bash
# The suite's main job on this machine: installs what the build needs, builds both plug-ins and the
# standalone window, installs the two VST3 bundles into the user's VST3 folder (~/.vst3), installs the
# stand-in AI engine, and opens the standalone "Halcyra FX" window. Without a display it prints where
# everything went instead of opening the window.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

bash scripts/install-deps.sh

export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/halcyra-ccache}"
build="build/release"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHLC_BUILD_TESTS=OFF -DHLC_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)" --target HalcyraFX_VST3 HalcyraInstrument_VST3 HalcyraFX_Standalone

vst3_folder="$HOME/.vst3"
mkdir -p "$vst3_folder"
for bundle in "$build/HalcyraFX_artefacts/Release/VST3/Halcyra FX.vst3" \
              "$build/HalcyraInstrument_artefacts/Release/VST3/Halcyra.vst3"; do
    rm -rf "$vst3_folder/$(basename "$bundle")"
    cp -r "$bundle" "$vst3_folder/"
done

engine_root="${HLC_ENGINE_ROOT:-/opt/halcyra/engine}"
engine_note=""
if [ -f engine/install.sh ]; then
    if [ -w "$(dirname "$engine_root")" ] || mkdir -p "$engine_root" 2>/dev/null; then
        bash engine/install.sh "$engine_root"
        engine_note="stand-in AI engine: $engine_root"
    else
        engine_note="stand-in AI engine not installed: no write access to $engine_root (run as root, or set HLC_ENGINE_ROOT)"
    fi
fi

standalone="$root/$build/HalcyraFX_artefacts/Release/Standalone/Halcyra FX"
echo "Halcyra FX.vst3 and Halcyra.vst3 installed in $vst3_folder"
[ -n "$engine_note" ] && echo "$engine_note"
echo "standalone window: $standalone"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$standalone"
else
    echo "No display: open the standalone window later with the path above."
fi
