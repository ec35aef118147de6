#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test (headless, under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Checked before building: the include arrows between the folders follow scripts/layers.txt,
# and the lines changed since the style came in follow .clang-format.
bash scripts/check-layers.sh
bash scripts/check-format.sh
bash scripts/build.sh
jobs=$(nproc 2>/dev/null || echo 4)
# Tests that need a display get a virtual one; tests that need the local backend start
# their own on a free port.
xvfb-run -a -s "-screen 0 3200x2400x24" \
    ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 900 "$@"

# The tests where other threads meet the audio thread, once more under ThreadSanitizer
# (a second build of only what they need).
bash scripts/tsan.sh
