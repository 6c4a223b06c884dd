#!/usr/bin/env bash
# The suite's main job on this machine: installs what the build needs, builds both plug-ins, the standalone
# window and the manager, installs system-wide as an installer would (the two VST3 bundles into
# /usr/local/lib/vst3, the manager into /opt/halcyra/manager with a menu entry, the stand-in AI engine into
# /opt/halcyra/engine; sudo when not run as root), and opens the standalone "Halcyra FX" window. Without a
# display it prints where everything went instead of opening the window.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

bash scripts/install-deps.sh

export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/halcyra-ccache}"
build="build/release"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHLC_BUILD_TESTS=OFF -DHLC_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)" --target HalcyraFX_VST3 HalcyraInstrument_VST3 HalcyraFX_Standalone HalcyraManager

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# The same paths the manager shows and its uninstall script removes. Everything belongs to root and only root
# may change it: the manager runs its uninstall script as administrator and refuses one that others could
# have changed.
vst3_folder="/usr/local/lib/vst3"
$SUDO install -d -m 0755 "$vst3_folder"
for bundle in "$build/HalcyraFX_artefacts/Release/VST3/Halcyra FX.vst3" \
              "$build/HalcyraInstrument_artefacts/Release/VST3/Halcyra.vst3"; do
    $SUDO rm -rf "$vst3_folder/$(basename "$bundle")"
    $SUDO cp -r --no-preserve=ownership "$bundle" "$vst3_folder/"
    $SUDO chmod -R u=rwX,go=rX "$vst3_folder/$(basename "$bundle")"
done

manager_folder="/opt/halcyra/manager"
manager_build="$build/manager/HalcyraManager_artefacts/Release"
$SUDO rm -rf "$manager_folder"
$SUDO install -d -m 0755 /opt/halcyra "$manager_folder" "$manager_folder/resources"
$SUDO install -m 0755 "$manager_build/Halcyra Manager" "$manager_folder/Halcyra Manager"
$SUDO install -m 0755 manager/resources/uninstall.sh "$manager_folder/resources/uninstall.sh"
desktop_entry="/usr/local/share/applications/com.corvath.halcyra.manager.desktop"
$SUDO install -d -m 0755 "$(dirname "$desktop_entry")"
printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=Halcyra Manager" \
    "Comment=Installationsstatus und Deinstallation von Halcyra" \
    "Exec=\"$manager_folder/Halcyra Manager\"" "Terminal=false" "Categories=AudioVideo;Audio;" \
    | $SUDO tee "$desktop_entry" > /dev/null
$SUDO chmod 0644 "$desktop_entry"

# The engine in its default folder is part of the installed suite like the rest: root's, installed with sudo,
# removed by the manager's uninstall script. A folder the user names with HLC_ENGINE_ROOT and may write to
# stays the user's; one the user may not write to is installed with sudo and given to root too.
engine_root="${HLC_ENGINE_ROOT:-/opt/halcyra/engine}"
engine_is_users=0
if [ -n "${HLC_ENGINE_ROOT:-}" ]; then
    existing="$engine_root"
    while [ ! -e "$existing" ]; do existing="$(dirname "$existing")"; done
    if [ -d "$existing" ] && [ -w "$existing" ]; then
        engine_is_users=1
    fi
fi

if [ "$engine_is_users" = 1 ]; then
    bash engine/install.sh "$engine_root"
else
    $SUDO bash engine/install.sh "$engine_root"
    $SUDO chown -R root:root "$engine_root"
    $SUDO chmod -R u=rwX,go=rX "$engine_root"
fi

standalone="$root/$build/HalcyraFX_artefacts/Release/Standalone/Halcyra FX"
echo "Halcyra FX.vst3 and Halcyra.vst3 installed in $vst3_folder"
echo "Halcyra Manager installed in $manager_folder (menu entry: $desktop_entry)"
echo "stand-in AI engine installed in $engine_root"
echo "standalone window: $standalone"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$standalone"
else
    echo "No display: open the standalone window later with the path above."
fi
