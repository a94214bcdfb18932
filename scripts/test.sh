#!/usr/bin/env bash
# Builds the plug-in with its tests and runs the whole suite: once in the
# Release build (unit tests, the bundles in a host, the Standalone) and once
# under AddressSanitizer + UndefinedBehaviorSanitizer (unit tests and the
# editor host checks).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
stamp() { echo "test.sh: $1 at $(date +%T) (${SECONDS}s)"; }

# Only what the tests run is built; the benchmarks build on request
# (`cmake --build build --target qvecho3_bench`).
./scripts/configure.sh build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs" --target qvecho3_tests qvecho3_hostcheck QvEcho3_VST3 QvEcho3_LV2 QvEcho3_Standalone
stamp "release build done"
ctest --test-dir build --output-on-failure -j"$jobs"
stamp "release tests done"

if [ "${QVECHO3_SKIP_SANITIZERS:-0}" != "1" ]; then
  # The bundles and the host are sanitized too, so the editor host checks load
  # sanitized bundles into a host that has the sanitizer runtime in place.
  ./scripts/configure.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQVECHO3_SANITIZE=ON -DQVECHO3_BUILD_BENCH=OFF
  cmake --build build-asan -j"$jobs" --target qvecho3_tests qvecho3_hostcheck
  stamp "sanitizer build done"
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE host
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -L editor
  unset ASAN_OPTIONS UBSAN_OPTIONS
  stamp "sanitizer tests done"
fi

# Opt-in: the suite under ThreadSanitizer (for changes to cross-thread code).
if [ "${QVECHO3_TSAN:-0}" = "1" ]; then
  ./scripts/configure.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVECHO3_TSAN=ON \
        -DQVECHO3_BUILD_PLUGIN_FORMATS=OFF -DQVECHO3_BUILD_BENCH=OFF
  cmake --build build-tsan -j"$jobs" --target qvecho3_tests
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" ctest --test-dir build-tsan --output-on-failure -j"$jobs"
fi
