#!/bin/sh
# Runs a command on its own Xvfb (640x480, 24 bits). The server picks a free display number
# itself (-displayfd), so tests running side by side never race for one as xvfb-run -a does.
set -u
folder=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$folder/display" >/dev/null 2>&1 &
server=$!
tries=0
while [ ! -s "$folder/display" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 200 ] || ! kill -0 "$server" 2>/dev/null; then
    echo "Xvfb did not start" >&2
    kill "$server" 2>/dev/null
    rm -rf "$folder"
    exit 1
  fi
  sleep 0.05
done
DISPLAY=":$(head -n 1 "$folder/display")" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$folder"
exit "$status"
