#!/usr/bin/env bash
# Builds the plug-in with its tests and runs the whole suite: once in a normal
# build (with the plug-in formats and the Standalone smoke check) and once
# under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

if [ "${QVECHO3_SKIP_SANITIZERS:-0}" != "1" ]; then
  # The formats are on so the editor host checks can load sanitized bundles
  # into a sanitized host; only the unit tests and those checks are built and
  # run (the other host checks and the Standalone ones stay in the normal pass).
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQVECHO3_SANITIZE=ON \
        -DQVECHO3_BUILD_PLUGIN_FORMATS=ON -DQVECHO3_BUILD_BENCH=OFF
  cmake --build build-asan -j"$jobs" --target qvecho3_tests qvecho3_hostcheck
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE host
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -L editor
  unset ASAN_OPTIONS UBSAN_OPTIONS
fi

# Opt-in: the suite under ThreadSanitizer (for changes to cross-thread code).
if [ "${QVECHO3_TSAN:-0}" = "1" ]; then
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVECHO3_TSAN=ON \
        -DQVECHO3_BUILD_PLUGIN_FORMATS=OFF -DQVECHO3_BUILD_BENCH=OFF
  cmake --build build-tsan -j"$jobs" --target qvecho3_tests
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" ctest --test-dir build-tsan --output-on-failure -j"$jobs"
fi
