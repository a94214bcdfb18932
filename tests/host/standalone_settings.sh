#!/bin/sh
# Starts the Standalone on a virtual display three times: with no settings
# file, with a damaged one and with a folder in its place. Each time it must
# keep running; the settings file must appear in $XDG_CONFIG_HOME and nowhere
# below $HOME, a damaged file must be kept aside and a folder left alone.
# Usage: standalone_settings.sh <xvfb-run> <standalone executable>
set -u
here=$(dirname "$0")
xvfb_run=$1
app=$2
settings="$XDG_CONFIG_HOME/QV-Works/QV-Echo3.settings"
presets="$XDG_DATA_HOME/QV-Works/QV-Echo3/Presets"

fail() {
  echo "FAIL: $1"
  exit 1
}

start() {
  QVECHO3_STANDALONE_SECONDS=${QVECHO3_STANDALONE_SECONDS:-4} "$here/standalone_starts.sh" "$xvfb_run" "$app" ||
    fail "the Standalone did not keep running ($1)"
}

has_defaults() {
  grep -q "presetLocation=\"$presets\"" "$settings" &&
    grep -q 'window_width="824"' "$settings" &&
    grep -q 'window_height="516"' "$settings"
}

rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
start "first run"
has_defaults || fail "no settings file with the defaults at $settings"
[ ! -e "$XDG_DATA_HOME" ] || fail "the first run made $XDG_DATA_HOME"

rm -rf "$XDG_CONFIG_HOME"
mkdir -p "$(dirname "$settings")"
{
  printf '<QVECHO3>'
  i=0
  while [ $i -lt 1000 ]; do
    printf '<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>'
    i=$((i + 1))
  done
} >"$settings"
cp "$settings" "$settings.expected-bad"
start "100,000-deep nesting in the settings file"
has_defaults || fail "the damaged settings file was not replaced by the defaults"
cmp -s "$settings.bad" "$settings.expected-bad" || fail "the damaged settings file was not kept aside"

rm -rf "$XDG_CONFIG_HOME"
mkdir -p "$settings"
start "a folder at the settings path"
[ -d "$settings" ] || fail "the folder at the settings path was not left alone"

found=$(find "$HOME" -name QV-Works 2>/dev/null)
[ -z "$found" ] || fail "settings written below \$HOME: $found"

echo "OK: the Standalone keeps its settings in $XDG_CONFIG_HOME and starts with a hostile file in place"
