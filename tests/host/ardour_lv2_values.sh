#!/bin/sh
# Runs ardour_lv2_values.lua in Ardour 7 headless (ardour7-lua, from the
# Debian package "ardour") against a built LV2 bundle, with scratch user
# folders: one run makes and saves the session, a second reopens it.
# Usage: ardour_lv2_values.sh <path to QV-Echo3.lv2>
# Exits 0 when the values read back, 1 when they do not, 77 (skipped) when
# ardour7-lua is not installed.
set -u
bundle=$1
command -v ardour7-lua >/dev/null 2>&1 || { echo "ardour7-lua not installed"; exit 77; }
[ -d "$bundle" ] || { echo "no bundle at $bundle"; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/lv2"
ln -s "$(cd "$bundle" && pwd)" "$scratch/lv2/QV-Echo3.lv2"
script="$(cd "$(dirname "$0")" && pwd)/ardour_lv2_values.lua"

run() {
  HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" LV2_PATH="$scratch/lv2" \
    timeout 120 ardour7-lua "$script" "$scratch/session" "$1" >"$scratch/$1.txt" 2>&1
  grep -E "^(at insert|set|reopened|RESULT)" "$scratch/$1.txt"
}

run create
grep -q "^RESULT saved" "$scratch/create.txt" || exit 1
run reopen
grep -q "^RESULT ok" "$scratch/reopen.txt"
