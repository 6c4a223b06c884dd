#!/usr/bin/env bash
# Installs the Halcyra stand-in engine into an engine folder.
#
#   engine/install.sh [--with-scnet] [root]      (root defaults to /opt/halcyra/engine)
#
# The folder gets engine_manifest.json, the private Python runtimes (venvs of Debian's /usr/bin/python3 that
# see Debian's numpy, scipy and soundfile), the runner scripts and their model files. Point the plug-ins at
# another folder with HLC_ENGINE_ROOT. --with-scnet also installs the SCNet checkpoint, which makes the vocal
# bridge choose the SCNet runner instead of the RoFormer one.
#
# Each engine part lives in its own folder here (vocal/, midi/, voice/ ...) with a section.sh that this
# script sources in name order, in a subshell, with these helpers from common/lib.sh:
#   hlc_install <file in the part's folder> <path in the engine folder> [mode]
#   hlc_make_venv <path in the engine folder>          a venv made with --system-site-packages
#   hlc_manifest_set <key.path> <value>                merges one string value into the manifest
#   hlc_sized_file <path in the engine folder> <bytes> [file whose content goes first]
# and these variables: HLC_ENGINE_SRC (this folder), HLC_SECTION_SRC (the part's folder), HLC_ROOT (the engine
# folder), HLC_ENGINE_VERSION (the manifest's engineVersion), HLC_WITH_SCNET (1 or 0).
set -euo pipefail

HLC_ENGINE_SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
HLC_WITH_SCNET=0
root=""

for arg in "$@"; do
    case "$arg" in
        --with-scnet) HLC_WITH_SCNET=1 ;;
        -h|--help) sed -n '2,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "Unknown option: $arg" >&2; exit 2 ;;
        *) [ -z "$root" ] || { echo "Only one engine folder may be given." >&2; exit 2; }; root="$arg" ;;
    esac
done

root="${root:-/opt/halcyra/engine}"
mkdir -p "$root"
HLC_ROOT="$(cd "$root" && pwd)"
HLC_ENGINE_VERSION="1.4.0"
export HLC_ENGINE_SRC HLC_ROOT HLC_ENGINE_VERSION HLC_WITH_SCNET

# shellcheck source=common/lib.sh
source "$HLC_ENGINE_SRC/common/lib.sh"

hlc_check_python
hlc_manifest_set engineVersion "$HLC_ENGINE_VERSION"

for section in "$HLC_ENGINE_SRC"/*/section.sh; do
    [ -f "$section" ] || continue
    HLC_SECTION_SRC="$(dirname "$section")"
    echo "Installing $(basename "$HLC_SECTION_SRC") ..."
    ( HLC_SECTION_SRC="$HLC_SECTION_SRC"; source "$section" )
done

echo "Stand-in engine $HLC_ENGINE_VERSION installed in $HLC_ROOT"
