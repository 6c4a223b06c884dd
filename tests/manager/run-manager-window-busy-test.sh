#!/usr/bin/env bash
# Opens the manager in a real window several times on a busy desktop: the program, the X server and the window
# manager share two cores with three busy loops, and the program starts in a session of its own, as a desktop
# menu starts it. Each launch must come up at its own size and close cleanly (run-manager-window-test.sh).
# Usage: run-manager-window-busy-test.sh <manager program> <snapshot folder> <launches>
set -euo pipefail

program="$1"
snapshots="$2"
launches="$3"
here="$(cd "$(dirname "$0")" && pwd)"

busy_pids=()
cleanup() {
    for pid in "${busy_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap cleanup EXIT

# The first two cores this test may run on (all of them on a one-core machine).
cores="$(python3 - <<'PY'
import os
allowed = sorted(os.sched_getaffinity(0))
print(",".join(str(c) for c in allowed[:2]))
PY
)"
echo "the desktop and three busy loops share cores $cores"

for _ in 1 2 3; do
    taskset -c "$cores" bash -c 'while :; do :; done' &
    busy_pids+=($!)
done

for launch in $(seq 1 "$launches"); do
    echo "--- launch $launch of $launches"
    taskset -c "$cores" bash "$here/run-manager-window-test.sh" "$program" "$snapshots/busy-desktop"
done
echo "the manager came up at its size in all $launches launches"
