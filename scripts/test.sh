#!/usr/bin/env bash
# Builds the plug-in with its tests and runs the whole suite: the bundles in a
# host and the Standalone in the Release build, then every unit test and the
# editor host checks under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
stamp() { echo "test.sh: $1 at $(date +%T) (${SECONDS}s)"; }

# The DSP code never reaches into the editor or the shell: the engine, delay
# and effect sources include no header of theirs, not even the engine, which
# builds the stages.
if reaching=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](\.\./)*(gui|shell)/' \
                   source/engine source/delay source/fxlib); then
  echo "test.sh: DSP sources include editor or shell headers:" >&2
  echo "$reaching" >&2
  exit 1
fi
# Nor into JUCE's GUI: the DSP library is built against the core,
# audio-basics, audio-formats and DSP modules alone.
if reaching=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]juce_' source/engine source/delay source/fxlib |
              grep -vE '[<"]juce_(core|audio_basics|audio_formats|dsp)/'); then
  echo "test.sh: DSP sources include JUCE modules beyond the DSP library's:" >&2
  echo "$reaching" >&2
  exit 1
fi
# Our sources compile in batches of files (QVECHO3_UNITY): file-local names of
# two test files would meet in one batch, so every test file keeps its own in
# a namespace named after it.
missing=()
while IFS= read -r file; do
  stem=$(basename "$file" .cpp)
  grep -qx "namespace Qv$stem" "$file" || missing+=("$file")
done < <(find tests -name '*.cpp' -not -path 'tests/support/*' -not -path 'tests/host/*' -not -name 'main*.cpp')
if [ "${#missing[@]}" -gt 0 ]; then
  echo "test.sh: test files without their own namespace (namespace Qv<file name>):" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
stamp "include check done"

sanitize=1
[ "${QVECHO3_SKIP_SANITIZERS:-0}" = "1" ] && sanitize=0

# Only what a pass runs is built; the benchmarks build on request
# (`cmake --build build --target qvecho3_bench`). Every unit test runs once:
# those labelled "sound" (QVECHO3_SOUND_TESTS in tests/CMakeLists.txt: the
# long tables that check only how the plug-in sounds) here, the others in the
# sanitizer pass; without it, all of them here.
./scripts/configure.sh build -DCMAKE_BUILD_TYPE=Release
targets=(qvecho3_hostcheck QvEcho3_VST3 QvEcho3_LV2 QvEcho3_Standalone qvecho3_sound_tests)
ctest_filter=(-L '^(host|sound)$')
if [ "$sanitize" = 0 ]; then
  targets+=(qvecho3_tests qvecho3_dsp_tests)
  ctest_filter=()
fi
cmake --build build -j"$jobs" --target "${targets[@]}"
stamp "release build done"
# The LV2 bundle's TTL against the LV2 specifications: any error but the
# known ones of the framework's TTL fails (see tests/host/lv2_validate.sh).
./tests/host/lv2_validate.sh build/QvEcho3_artefacts/Release/LV2/QV-Echo3.lv2
ctest --test-dir build --output-on-failure -j"$jobs" "${ctest_filter[@]}"
stamp "release tests done"

if [ "$sanitize" = 1 ]; then
  # The editor host checks load the sanitized bundles into the Release
  # build's host program, with the sanitizer runtime preloaded into it.
  ./scripts/configure.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQVECHO3_SANITIZE=ON -DQVECHO3_BUILD_BENCH=OFF -DQVECHO3_TEST_GROUPS=ON \
        -DQVECHO3_HOST_PROGRAM="$PWD/build/tests/host/qvecho3_hostcheck_artefacts/Release/qvecho3_hostcheck"
  cmake --build build-asan -j"$jobs" --target qvecho3_tests qvecho3_dsp_tests qvecho3_hostcheck
  stamp "sanitizer build done"
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE '^(host|sound|editor)$'
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -L editor
  unset ASAN_OPTIONS UBSAN_OPTIONS
  stamp "sanitizer tests done"
fi

# Opt-in: the suite under ThreadSanitizer (for changes to cross-thread code).
if [ "${QVECHO3_TSAN:-0}" = "1" ]; then
  ./scripts/configure.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVECHO3_TSAN=ON \
        -DQVECHO3_BUILD_PLUGIN_FORMATS=OFF -DQVECHO3_BUILD_BENCH=OFF
  cmake --build build-tsan -j"$jobs" --target qvecho3_tests qvecho3_dsp_tests
  # The sound tables reach no code the other tests do not, and under
  # ThreadSanitizer take many minutes each; the Release pass has run them.
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" ctest --test-dir build-tsan --output-on-failure -j"$jobs" -LE '^sound$'
fi
