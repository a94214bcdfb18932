#!/bin/sh
# Starts the Standalone on a virtual display and passes if it is still running
# after a few seconds. Machines without a sound card must not keep it from
# starting, so nothing here provides one.
# Usage: standalone_starts.sh <xvfb-run> <standalone executable>
set -u
xvfb_run=$1
app=$2
seconds=${QVECHO3_STANDALONE_SECONDS:-5}

if [ ! -x "$app" ]; then
  echo "FAIL: no Standalone executable at $app"
  exit 1
fi

# timeout's 124 means the app outlived the window and was stopped by it (137
# if it ignored SIGTERM and needed SIGKILL); any other status means it exited
# or crashed on its own before that.
"$xvfb_run" -a -s "-screen 0 1280x1024x24" \
  timeout --kill-after=5 "$seconds" "$app"
status=$?

if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "OK: the Standalone was still running after ${seconds} s"
  exit 0
fi
if [ "$status" -gt 128 ]; then
  echo "FAIL: the Standalone died from signal $((status - 128)) within ${seconds} s"
else
  echo "FAIL: the Standalone exited with status $status within ${seconds} s"
fi
exit 1
