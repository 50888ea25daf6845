#!/usr/bin/env bash
# The GUI tests' display: `xvfb.sh start STATE` uses $DISPLAY when it is set and reachable,
# otherwise starts Xvfb on a free display number; either way it writes the display name (and
# the pid of a server it started) to STATE. `xvfb.sh stop STATE` stops a server it started.
set -euo pipefail
action=$1 state=$2

case "$action" in
start)
  # A server this fixture already started (a repeated run) is used again, not duplicated.
  if [ -f "$state" ] && read -r known _ < "$state" && xdpyinfo -display "$known" >/dev/null 2>&1; then
    exit 0
  fi
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    echo "$DISPLAY" > "$state"
    exit 0
  fi
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/install-deps installs it)" >&2; exit 1; }
  for n in $(seq 90 140); do
    [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] && continue
    Xvfb ":$n" -screen 0 2100x1500x24 -nolisten tcp >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
      if xdpyinfo -display ":$n" >/dev/null 2>&1; then
        echo ":$n $pid" > "$state"
        exit 0
      fi
      kill -0 "$pid" 2>/dev/null || break  # lost a race for this number: try the next
      sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
  done
  echo "could not start Xvfb" >&2
  exit 1
  ;;
stop)
  [ -f "$state" ] || exit 0
  read -r _ pid < "$state" || true
  if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -f "$state"
  ;;
esac
