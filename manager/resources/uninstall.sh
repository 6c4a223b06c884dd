#!/bin/bash
# Removes the Halcyra suite as installed by scripts/run.sh: both VST3 bundles, the AI engine, and the
# manager with its menu entry. Prints each path it removed; the last line tells the manager that no FL Studio
# plug-in database was cleaned (FL Studio keeps none on Linux).
#
# Usage: uninstall.sh [ROOT_PREFIX]
# Without a prefix it works on the real system and needs root rights (the manager runs it through pkexec).
# With a prefix (an existing absolute folder) every path lies below it; tests use that.
set -u

# The manager reads our output but does not wait for us when it is closed during the run; from then on
# every line written would end the script half-way. Writes fail quietly instead and the removal goes on.
trap '' PIPE

prefix="${1:-}"

if [ -z "$prefix" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "uninstall.sh: root rights are needed to remove the suite." >&2
        exit 1
    fi
elif [[ "$prefix" != /* ]] || [ ! -d "$prefix" ]; then
    echo "uninstall.sh: the root prefix must be an existing absolute folder: $prefix" >&2
    exit 2
fi

targets=(
    "$prefix/usr/local/lib/vst3/Halcyra.vst3"
    "$prefix/usr/local/lib/vst3/Halcyra FX.vst3"
    "$prefix/opt/halcyra/engine"
    "$prefix/usr/local/share/applications/com.corvath.halcyra.manager.desktop"
    "$prefix/opt/halcyra/manager"
)

status=0
for target in "${targets[@]}"; do
    if [ -e "$target" ] || [ -L "$target" ]; then
        if rm -rf -- "$target"; then
            echo "removed: $target"
        else
            echo "could not remove: $target" >&2
            status=1
        fi
    fi
done

# The suite's own folder goes too once nothing else is left in it.
rmdir -- "$prefix/opt/halcyra" 2>/dev/null && echo "removed: $prefix/opt/halcyra"

echo "FL_DATABASE_CLEANUP_RESULT=SKIPPED"
exit $status
