# Helpers for the engine's section scripts (sourced by engine/install.sh).

HLC_SYSTEM_PYTHON=/usr/bin/python3

hlc_check_python() {
    if ! "$HLC_SYSTEM_PYTHON" -c 'import numpy, scipy, soundfile' 2>/dev/null; then
        echo "Debian's python3 with numpy, scipy and soundfile is needed: run scripts/install-deps.sh." >&2
        exit 1
    fi
}

# hlc_install <file in the section's folder> <path in the engine folder> [mode]
hlc_install() {
    install -D -m "${3:-644}" "$HLC_SECTION_SRC/$1" "$HLC_ROOT/$2"
}

# hlc_make_venv <path in the engine folder>: a private runtime that sees Debian's packages.
hlc_make_venv() {
    local dir="$HLC_ROOT/$1"
    if [ ! -x "$dir/bin/python3" ]; then
        mkdir -p "$(dirname "$dir")"
        "$HLC_SYSTEM_PYTHON" -m venv --system-site-packages --without-pip "$dir"
    fi
}

# hlc_manifest_set <key.path> <value>: merges one string value into engine_manifest.json.
hlc_manifest_set() {
    "$HLC_SYSTEM_PYTHON" "$HLC_ENGINE_SRC/common/manifest.py" "$HLC_ROOT/engine_manifest.json" "$1" "$2"
}

# hlc_sized_file <path in the engine folder> <bytes> [file to put first]: a (sparse) file of exactly that size.
hlc_sized_file() {
    local target="$HLC_ROOT/$1"
    mkdir -p "$(dirname "$target")"
    if [ -n "${3:-}" ]; then cp "$HLC_SECTION_SRC/$3" "$target"; else : > "$target"; fi
    truncate -s "$2" "$target"
}
