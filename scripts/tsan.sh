#!/usr/bin/env bash
# Builds the processor tests (and the test instrument they host) with ThreadSanitizer into
# build-tsan and runs the tests where the audio thread meets hosted instruments.
#   scripts/tsan.sh [extra gtest arguments]     JOBS=n sets the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-tsan"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
flags="-fsanitize=thread -fno-omit-frame-pointer"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZOLVA_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread"

# Only what the test program needs: the libraries below it and the test instrument.
cmake --build "$build" --target test_processor --parallel "$jobs"

# ThreadSanitizer cannot map its shadow memory with the kernel's full address-space
# randomisation on some kernels: run without it.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
xvfb-run -a setarch "$(uname -m)" -R \
    "$build/tests/test_processor" \
    --gtest_filter='HostingStress.*:StemInstrument.*:RenderPath.Writers*:TakePlayback.BusyStems*:TakeAudio.*:StemRendering.*:StemImport.RunsOnAWorker*:SavedState.HostThread*:TakeSaveRestore.ARestoreRunsWhileTheHostPreparesAgain:PreparedExportFile.*:SamplePackExport.OnThePool*' "$@"
