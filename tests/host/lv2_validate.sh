#!/usr/bin/env bash
# Validates an LV2 bundle's TTL with lv2_validate (Debian's lv2-dev, over
# sord_validate from sordi) against the installed LV2 specifications.
# `tests/host/lv2_validate.sh BUNDLE`
#
# The TTL that JUCE 7.0.5's LV2 wrapper writes gives six errors, listed in
# `known` below: doap:maintainer and doap:release on a plug-in, which the doap
# vocabulary allows on a doap:Project only; ui:noUserResize listed as
# extension data and opts:interface as an optional feature of the UI, where
# the vocabularies type them otherwise; and the Program property, which the
# wrapper uses without defining or labelling it. Hosts (lilv, jalv, Ardour)
# load the bundle. Any other error fails, as does an error count that does
# not add up.
set -euo pipefail

bundle=${1:?usage: lv2_validate.sh BUNDLE}
uri="urn:qvworks:qvecho3"

if ! command -v lv2_validate >/dev/null 2>&1; then
  echo "lv2_validate.sh: lv2_validate not found (scripts/install-deps.sh installs lv2-dev and sordi)" >&2
  exit 1
fi
ttl=("$bundle"/*.ttl)
if [ ! -f "${ttl[0]}" ]; then
  echo "lv2_validate.sh: no TTL in $bundle" >&2
  exit 1
fi

# One line per error: the message, then its subject, predicate and object,
# separated by '|'; blank nodes, whose labels change from run to run, read _:.
known=$(cat <<KNOWN
Subject not in domain <http://usefulinc.com/ns/doap#Project>|$uri|http://usefulinc.com/ns/doap#maintainer|_:
Subject not in domain <http://usefulinc.com/ns/doap#Project>|$uri|http://usefulinc.com/ns/doap#release|_:
Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>|$uri:UI|http://lv2plug.in/ns/lv2core#extensionData|http://lv2plug.in/ns/extensions/ui#noUserResize
Object not in range <http://lv2plug.in/ns/lv2core#Feature>|$uri:UI|http://lv2plug.in/ns/lv2core#optionalFeature|http://lv2plug.in/ns/ext/options#interface
Use of undefined property|_:|$uri:Program|0
Property <$uri:Program> has no label|_:|$uri:Program|0
KNOWN
)

output=$(lv2_validate "${ttl[@]}" 2>&1) || true

reported=$(printf '%s\n' "$output" | awk '
  function flush() { if (record != "") print record; record = "" }
  /^error: / { flush(); record = substr($0, 8); next }
  /^[[:space:]]*$/ { next }
  /^[[:space:]]/ {
    if (record != "") {
      field = $0
      gsub(/^[[:space:]]+|[[:space:]]+$/, "", field)
      if (field ~ /^b[0-9]+$/) field = "_:"
      record = record "|" field
    }
    next
  }
  { flush() }
  END { flush() }')
count=$(printf '%s\n' "$output" | sed -n 's/^Found \([0-9][0-9]*\) errors\{0,1\} among.*/\1/p')
count=${count:-0}
records=$(printf '%s\n' "$reported" | grep -c . || true)

unknown=$(printf '%s\n' "$reported" | grep -vxF -f <(printf '%s\n' "$known") | grep . || true)
repeated=$(printf '%s\n' "$reported" | grep . | sort | uniq -d || true)

if [ -n "$unknown" ] || [ -n "$repeated" ] || [ "$count" != "$records" ]; then
  printf '%s\n' "$output" >&2
  echo "lv2_validate.sh: $bundle has errors beyond the known ones of the framework's TTL:" >&2
  [ -n "$unknown" ] && printf '  %s\n' "$unknown" >&2
  [ -n "$repeated" ] && printf '  repeated: %s\n' "$repeated" >&2
  [ "$count" != "$records" ] && echo "  lv2_validate counted $count errors, $records were read" >&2
  exit 1
fi
echo "lv2_validate.sh: $bundle: $records known errors of the framework's TTL, nothing else"
