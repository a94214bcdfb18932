#!/bin/sh
# Starts the Standalone on a virtual display four times: with no settings
# file, with the file the first start left (which must stay untouched), with
# a damaged one and with a folder in its place. Each time it must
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

# The editor opens at the stored 824 x 516 and writes nothing when nobody
# resizes it: the file stays as it was, to the second.
touch -d "2001-01-01 00:00:00" "$settings"
cp "$settings" "$settings.before"
start "second run"
cmp -s "$settings" "$settings.before" || fail "opening the editor changed the settings file"
[ "$(stat -c %Y "$settings")" = "$(date -d "2001-01-01 00:00:00" +%s)" ] || fail "opening the editor rewrote the settings file"
rm -f "$settings.before"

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
