#!/usr/bin/env bash
# Configures a build folder: `scripts/configure.sh DIR [cmake args...]`.
# Shared by run.sh and test.sh so both configure build/ the same way and
# neither rebuilds what the other compiled. Ninja is used for a new folder
# when it is installed; a folder keeps the generator it was made with.
set -euo pipefail
dir=$1
shift
generator=()
if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
cmake -S . -B "$dir" "${generator[@]}" "$@"
