#!/usr/bin/env bash
# GUI scenarios for `tessik-host gui`, driven with real X input (xdotool) on the display the
# xvfb.sh fixture chose.
# Usage: gui_test.sh CASE HOST PLUGIN PNG_TOOL WORKDIR DISPLAY_STATE WM_TOOL [IDLE_CPU_LIMIT]
set -euo pipefail
case_name=$1 host=$2 plugin=$3 png_tool=$4 work=$5 display_state=$6 wm_tool=${7:-} idle_limit=${8:-1}
rm -rf "$work" && mkdir -p "$work"
read -r display _ < "$display_state"
export DISPLAY=$display

fail() { echo "FAIL: $*" >&2; [ -f "$work/out.txt" ] && { echo "--- tool output:" >&2; cat "$work/out.txt" >&2; }; exit 1; }

# Low Gain (id 1, 0..20 dB, default 0) sits in a 64 x 64 box at (60, 220) on the faceplate.
knob_x=92 knob_y=252

tool_pid=
start_tool() {
  "$host" gui "$plugin" --after-ms 20000 "$@" > "$work/out.txt" 2> "$work/err.txt" &
  tool_pid=$!
  for _ in $(seq 1 200); do
    if grep -q '^window ' "$work/out.txt" 2>/dev/null; then break; fi
    kill -0 "$tool_pid" 2>/dev/null || { cat "$work/err.txt" >&2; fail "the tool ended before its window opened"; }
    sleep 0.05
  done
  grep -q '^window ' "$work/out.txt" || fail "no window within 10 s"
  wid=$(awk '/^window /{print $2; exit}' "$work/out.txt")
  eval "$(xdotool getwindowgeometry --shell "$((wid))")"
  origin_x=$X origin_y=$Y
  sleep 0.3  # the first frame
}
stop_tool() {
  sleep 0.3  # the last edits reach a params flush
  kill -TERM "$tool_pid"
  wait "$tool_pid" || fail "the tool exited with status $?"
  grep -q '^closed$' "$work/out.txt" || fail "the tool did not close the editor"
}
move() { xdotool mousemove "$((origin_x + $1))" "$((origin_y + $2))"; sleep 0.03; }
# Drags vertically from the knob's centre by $1 pixels (negative: up), in 10-pixel moves.
drag_by() {
  move "$knob_x" "$knob_y"
  xdotool mousedown 1
  sleep 0.05
  local step=$(( $1 < 0 ? -10 : 10 )) done=0
  while [ "$done" -ne "$1" ]; do
    done=$((done + step))
    move "$knob_x" "$((knob_y + done))"
  done
  sleep 0.05
  xdotool mouseup 1
}
# The events for id 1, one per line: "begin", "end" or the value.
events() {
  awk '/^gesture (begin|end) 1 /{print $2} /^value 1 /{print $NF}' "$work/out.txt"
}
last_value() { events | grep -v -e begin -e end | tail -n 1; }
# The events' shape with values as "v": "begin v v end ".
shape() { events | awk '{ printf "%s ", ($0 == "begin" || $0 == "end") ? $0 : "v" }'; }
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d < 1e-3) }'; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Runs a check until it succeeds, for at most 5 s: the editor redraws at a new zoom before it
# answers, which takes most of a second in an unoptimised build on a busy machine.
eventually() { for _ in $(seq 1 100); do "$@" && return 0; sleep 0.05; done; return 1; }
# Whether the editor's child window of the tool's window has size $1 (WxH).
editor_size_is() { xwininfo -children -id "$wid" | grep -q " $1+0+0 "; }
# Sends SIGTERM and fails unless the tool ends, having closed the editor, within $1 ms.
term_within() {
  local t0 t1
  t0=$(now_ms)
  kill -TERM "$tool_pid"
  while kill -0 "$tool_pid" 2>/dev/null && [ $(( $(now_ms) - t0 )) -lt 5000 ]; do sleep 0.01; done
  t1=$(now_ms)
  kill -0 "$tool_pid" 2>/dev/null && { kill -KILL "$tool_pid"; fail "SIGTERM was ignored for 5 s"; }
  wait "$tool_pid" || fail "the tool exited with status $?"
  [ $((t1 - t0)) -lt "$1" ] || fail "the tool took $((t1 - t0)) ms to end after SIGTERM"
  grep -q '^closed$' "$work/out.txt" || fail "the tool did not close the editor"
}
# The stand-in window manager (77: the display already has a real one, so the scenario is skipped).
wm() {
  local rc=0
  "$wm_tool" "$@" || rc=$?
  if [ "$rc" -eq 77 ]; then echo "skip: the display already has a window manager"; exit 77; fi
  return "$rc"
}
# CPU time the process has used so far, in nanoseconds (all its threads).
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s }'; }

case "$case_name" in
sizes)
  for pair in 0.75:729x525 1:972x700 1.25:1215x875 1.5:1458x1050 2:1944x1400; do
    zoom=${pair%%:*} want=${pair#*:}
    "$host" gui "$plugin" --zoom "$zoom" --screenshot "$work/z$zoom.png" --after-ms 600 > "$work/out.txt" 2> "$work/err.txt" \
      || { cat "$work/err.txt" >&2; fail "zoom $zoom: the tool failed"; }
    got=$("$png_tool" size "$work/z$zoom.png")
    [ "$got" = "$want" ] || fail "zoom $zoom: screenshot is $got, expected $want"
    # The faceplate's art, not an empty window: a drawn editor has thousands of colours.
    colours=$("$png_tool" colours "$work/z$zoom.png")
    [ "$colours" -gt 500 ] || fail "zoom $zoom: only $colours colours; the editor was not drawn"
  done
  ;;
state_zoom)
  # A project saved with the editor at zoom 2, reopened while the editor shows zoom 1: the
  # plug-in asks the host for the stored size, and the host's window and the editor follow.
  "$host" gui "$plugin" --zoom 2 --after-ms 100 --save-state "$work/zoom2.state" > "$work/save.txt" 2>&1 \
    || { cat "$work/save.txt" >&2; fail "saving the state failed"; }
  "$host" gui "$plugin" --zoom 1 --load-state "$work/zoom2.state" --screenshot "$work/restored.png" --after-ms 600 \
    > "$work/out.txt" 2> "$work/err.txt" || { cat "$work/err.txt" >&2; fail "loading the state failed"; }
  grep -q '^window [^ ]* 972x700$' "$work/out.txt" || fail "the editor should open at zoom 1"
  grep -q '^resize 1944x1400$' "$work/out.txt" || fail "the plug-in did not ask for the stored size"
  got=$("$png_tool" size "$work/restored.png")
  [ "$got" = 1944x1400 ] || fail "after the load the window is $got, expected 1944x1400"
  # The editor filled the enlarged window: its bottom-right corner is drawn, not the host's black.
  [ "$("$png_tool" pixel "$work/restored.png" 1900 1380)" != 000000 ] || fail "the editor did not grow with the window"
  ;;
user_resize)
  # Resizing the host's window by hand lands on the nearest zoom step's size.
  start_tool
  xdotool windowsize "$((wid))" 1400 1100
  # The editor's own child window followed the host's through set_size.
  eventually editor_size_is 1458x1050 || fail "the editor did not take the new size"
  xdotool windowsize "$((wid))" 700 500
  eventually editor_size_is 729x525 || fail "the editor did not shrink"
  stop_tool
  [ "$(grep '^size ' "$work/out.txt" | tr '\n' ' ')" = "size 1458x1050 size 729x525 " ] \
    || fail "expected the sizes of zoom 1.5 and 0.75"
  ;;
drag)
  start_tool
  drag_by -100
  stop_tool
  [ "$(events | head -n 1)" = begin ] || fail "the drag did not begin with a gesture"
  [ "$(events | tail -n 1)" = end ] || fail "the drag did not end with a gesture end"
  [ "$(events | grep -c -v -e begin -e end)" -ge 3 ] || fail "expected a stream of values during the drag"
  near "$(last_value)" 10 || fail "100 px up should reach half the range (10 dB), got $(last_value)"
  ;;
ctrl_click_resets)
  start_tool
  drag_by -60
  move "$knob_x" "$knob_y"
  sleep 0.5               # past the double-click window: a plain click then changes nothing
  xdotool click 1
  sleep 0.5
  xdotool keydown ctrl click 1 keyup ctrl
  stop_tool
  shape | grep -Eq '^begin (v )+end begin v end $' || fail "expected the drag, then one reset gesture; got: $(shape)"
  near "$(events | grep -v -e begin -e end | head -n -1 | tail -n 1)" 6 || fail "the drag should have reached 6 dB first"
  near "$(last_value)" 0 || fail "ctrl-click should reset to the default 0 dB, got $(last_value)"
  ;;
wheel)
  start_tool
  move "$knob_x" "$knob_y"
  for _ in 1 2 3; do xdotool click 4; sleep 0.05; done
  stop_tool
  [ "$(shape)" = "begin v end begin v end begin v end " ] || fail "each wheel step should be one gesture; got: $(shape)"
  near "$(last_value)" 0.6 || fail "three wheel steps up should give 0.6 dB (1% of the range each), got $(last_value)"
  ;;
close_mid_drag)
  start_tool
  move "$knob_x" "$knob_y"
  xdotool mousedown 1
  for dy in -10 -20 -30 -40; do move "$knob_x" "$((knob_y + dy))"; done
  stop_tool
  xdotool mouseup 1
  [ "$(events | head -n 1)" = begin ] || fail "the drag did not begin with a gesture"
  [ "$(events | tail -n 1)" = end ] || fail "closing the window mid-drag must end the gesture"
  near "$(last_value)" 4 || fail "40 px up should have reached 4 dB, got $(last_value)"
  ;;
wm_resize_burst)
  # A window manager's corner drag: four sizes back to back, none on a zoom step, the first two
  # nearest zoom 1.5, the last two nearest zoom 1.25. The tool must settle on the newest and
  # then leave the window alone (its own resizes coming back are not new sizes to snap).
  start_tool
  wm burst "$wid" 3000 1450x1040 1400x1000 1300x960 1250x880 > "$work/wm.txt" || fail "the stand-in manager failed"
  [ "$(tail -n 1 "$work/wm.txt")" = quiet ] || fail "the window kept changing size: $(grep -c '^size' "$work/wm.txt") changes"
  # Four from the drag itself, then at most a few from the tool.
  changes=$(grep -c '^size ' "$work/wm.txt")
  [ "$changes" -le 7 ] || fail "$changes size changes for a drag of four steps"
  [ "$(grep '^size ' "$work/wm.txt" | tail -n 1)" = "size 1215x875" ] || fail "the window ended at $(tail -n 2 "$work/wm.txt" | head -n 1)"
  editor_size_is 1215x875 || fail "the editor does not have the window's size"
  term_within 1000
  ;;
wm_drag_then_term)
  # SIGTERM in the middle of a long drag ends the tool while the drag still goes on: after the
  # pass under way, which may be the editor redrawing at a new zoom (about a second unoptimised).
  start_tool
  wm drag "$wid" 5000 > /dev/null &
  wm_pid=$!
  sleep 0.5
  if ! kill -0 "$wm_pid" 2>/dev/null; then
    rc=0
    wait "$wm_pid" || rc=$?
    [ "$rc" -eq 77 ] && { kill -TERM "$tool_pid"; wait "$tool_pid" || true; exit 77; }
    fail "the stand-in manager ended early (status $rc)"
  fi
  term_within 2500
  wait "$wm_pid" || true
  ;;
idle_cpu)
  # An open editor nobody touches: the tool sleeps in poll between its 16 ms timers.
  start_tool
  sleep 1  # past the first frames
  before=$(cpu_ns "$tool_pid")
  sleep 4
  after=$(cpu_ns "$tool_pid")
  percent=$(awk -v d=$((after - before)) 'BEGIN { printf "%.2f", d / 4e9 * 100 }')
  echo "idle cpu: $percent % of a core over 4 s (limit $idle_limit %)"
  awk -v p="$percent" -v l="$idle_limit" 'BEGIN { exit !(p < l) }' || fail "an idle editor costs the tool $percent % of a core"
  stop_tool
  ;;
context_menu)
  # The right-click menu as a host sees it: a typed value is one gesture, and a zoom step goes
  # through request_resize, which the tool honours by resizing its window.
  export HOME="$work/home"  # the plug-in's user preset folder lives under it
  start_tool
  move "$knob_x" "$knob_y"
  xdotool click 3
  sleep 0.4
  # The menu opens at the pointer; "Enter value…" is its second row, 3 + 18 + 9 units down.
  move "$((knob_x + 40))" "$((knob_y + 30))"
  xdotool click 1
  sleep 0.4
  xdotool type 6
  xdotool key Return
  sleep 0.4
  # Over the bare faceplate: Undo, Redo, seven preset rows, then the zoom steps; 150 % is the
  # thirteenth row.
  move 20 100
  xdotool click 3
  sleep 0.4
  move 60 "$((100 + 3 + 12 * 18 + 9))"
  xdotool click 1
  sleep 0.5
  grep -q '^resize 1458x1050$' "$work/out.txt" || fail "the 150 % step did not ask the host for 1458x1050"
  xwininfo -children -id "$wid" | grep -q ' 1458x1050+0+0 ' || fail "the editor did not take the new size"
  stop_tool
  [ "$(shape)" = "begin v end " ] || fail "the typed value should be one gesture; got: $(shape)"
  near "$(last_value)" 6 || fail "the typed value should be 6 dB, got $(last_value)"
  ;;
*) fail "unknown case $case_name" ;;
esac
echo "ok: $case_name"
