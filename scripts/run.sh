#!/usr/bin/env bash
# Builds the plug-in, installs the VST3 and LV2 bundles into the user's
# plug-in folders and starts the Standalone application when a display is present.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
# The same folder and settings as the first pass of test.sh: running one after
# the other rebuilds nothing.
./scripts/configure.sh build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs" --target QvEcho3_VST3 QvEcho3_LV2 QvEcho3_Standalone

artefacts=build/QvEcho3_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/QV-Echo3.vst3" "$HOME/.lv2/QV-Echo3.lv2"
cp -r "$artefacts/VST3/QV-Echo3.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/QV-Echo3.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.vst3/QV-Echo3.vst3 and $HOME/.lv2/QV-Echo3.lv2"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$artefacts/Standalone/QV-Echo3"
else
  echo "No display: not starting the Standalone application ($artefacts/Standalone/QV-Echo3)."
fi
