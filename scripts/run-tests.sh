#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: a plain build (both plug-in variants, the
# manager, the real windows on a virtual display and the real-host test in Ardour), then AddressSanitizer +
# UBSan and ThreadSanitizer builds of the tests of our own code.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

bash scripts/install-deps.sh --with-test-tools

export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/halcyra-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
jobs="$(nproc)"

configure_and_build() {
    local dir="$1"; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" -j "$jobs"
}

echo "=== plain build"
configure_and_build build/ci
ctest --test-dir build/ci -j "$jobs" --output-on-failure

echo "=== AddressSanitizer + UBSan build"
# The sanitiser builds hold what they check better than the plain build: our code's memory and threads, in
# the effect variant. The bundles, the module-level tests and the benchmarks are only built plain.
sanitised=(-DHLC_BUILD_BENCHMARKS=OFF -DHLC_BUILD_PLUGINS=OFF -DHLC_TEST_INSTRUMENT_VARIANT=OFF)
configure_and_build build/ci-asan -DHLC_SANITIZE=address "${sanitised[@]}"
ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build/ci-asan -j "$jobs" --output-on-failure -LE ardour

echo "=== ThreadSanitizer build"
configure_and_build build/ci-tsan -DHLC_SANITIZE=thread "${sanitised[@]}"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp" \
    ctest --test-dir build/ci-tsan -j "$jobs" --output-on-failure
