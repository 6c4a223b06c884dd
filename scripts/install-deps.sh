#!/usr/bin/env bash
# Installs the Debian packages the build, the stand-in engine and the tests need. Safe to run again.
set -euo pipefail

# Usage: install-deps.sh [--with-test-tools]
packages=(
    cmake ninja-build g++ pkg-config ccache juce-modules-source libfftw3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-numpy python3-scipy python3-soundfile python3-mido python3-venv
    fluidsynth fluid-soundfont-gm
    fonts-dejavu-core
    libicu-dev pkexec
    # The plug-ins and the manager open folders and web pages through xdg-open, which nothing above pulls in.
    xdg-utils
    # The update checker includes curl/curl.h itself: named here as the flavour juce-modules-source depends on,
    # so that a second, conflicting libcurl -dev package is never asked for.
    libcurl4-gnutls-dev
)

# What only the tests need: a real host to load the bundles in, and a virtual display with a window manager
# and screenshot tools for the real-window test. (The window's font is in the list above: JUCE's default
# sans-serif on Linux resolves to DejaVu Sans, and without any font the window shows no text.)
test_packages=(
    ardour
    xvfb openbox xdotool x11-utils imagemagick
    espeak-ng
    aubio-tools
)

# The update tests make a throwaway certificate authority.
test_packages+=(openssl)

if [ "${1:-}" = "--with-test-tools" ]; then
    packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
