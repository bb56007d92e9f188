#!/bin/sh
# Runs a command on a display of its own whose screen has the given size, e.g.
#   xvfb_screen.sh 1024x600x24 program arguments...
# Xvfb picks a free display number itself (-displayfd), so parallel runs never collide.
set -eu
screen=$1
shift
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
tries=0
while [ ! -s "$work/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "xvfb_screen.sh: Xvfb did not start" >&2
        cat "$work/log" >&2
        exit 1
    fi
    sleep 0.1
done
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
status=0
"$@" || status=$?
exit "$status"
