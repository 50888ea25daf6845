#!/usr/bin/env bash
# lilv's own tools on the built bundle: lv2info lists Tessik with 2+2 audio ports, the X11 UI,
# the state interface and 38 control ports named, ranged and defaulted exactly as the CLAP
# edition's parameters (read through the host tool from Tessik.clap); lv2bench runs it.
# Usage: lv2_tools_test.sh HOST_TOOL TESSIK_CLAP LV2_DIR [PRELOAD]
set -euo pipefail
host=$1 clap=$2 lv2_dir=$3 preload=${4:-}
uri=urn:labs.orvane.tessik
export LV2_PATH=$lv2_dir
fail() { echo "FAIL: $*" >&2; exit 1; }

info=$(lv2info "$uri") || fail "lv2info does not know $uri"
grep -q "^	Name:  *Tessik$" <<<"$info" || fail "no name"
grep -q "^		$uri:ui$" <<<"$info" || fail "no UI"
grep -q "Class:  *http://lv2plug.in/ns/extensions/ui#X11UI" <<<"$info" || fail "the UI is not an X11 UI"
grep -q "Extension Data:  *http://lv2plug.in/ns/ext/state#interface" <<<"$info" || fail "no state interface"
grep -q "http://lv2plug.in/ns/lv2core#hardRTCapable" <<<"$info" || fail "not hard-RT capable"

# One line per port: index|classes|symbol|name|minimum|maximum|default
ports=$(awk '
  function flush() { if (index_ != "") print index_ "|" types "|" sym "|" name "|" min "|" max "|" def }
  { v = $0; sub(/^[^:]*: */, "", v) }  # the value after a "Field:" label
  /^\tPort [0-9]+:/ { flush(); index_ = $2 + 0; types = sym = name = min = max = def = ""; last = ""; next }
  /^\t\tType:/ { types = v; last = "type"; next }
  /^\t\t  *http/ && last == "type" { t = $0; gsub(/[ \t]/, "", t); types = types " " t; next }
  { last = "" }
  /^\t\tSymbol:/ { sym = v } /^\t\tName:/ { name = v }
  /^\t\tMinimum:/ { min = v } /^\t\tMaximum:/ { max = v } /^\t\tDefault:/ { def = v }
  END { flush() }' <<<"$info")

# Ports whose classes include both $1 and $2 (lv2info lists classes in any order).
count() { awk -F'|' -v a="#$1" -v b="#$2" 'index($2, a) && index($2, b) { n++ } END { print n + 0 }' <<<"$ports"; }
[ "$(count AudioPort InputPort)" = 2 ] || fail "expected 2 audio inputs"
[ "$(count AudioPort OutputPort)" = 2 ] || fail "expected 2 audio outputs"
[ "$(count ControlPort InputPort)" = 38 ] || fail "expected 38 control inputs, found $(count ControlPort InputPort)"

# The CLAP edition's parameters: id|name|min|max|default, from `info --params`.
params=$("$host" info "$clap" --params |
  sed -nE 's/^ +([0-9]+)  "([^"]*)" +(-?[0-9.e+]+) to (-?[0-9.e+]+) +(-?[0-9.e+]+) \(.*$/\1|\2|\3|\4|\5/p')
[ "$(wc -l <<<"$params")" = 38 ] || fail "the host tool lists $(wc -l <<<"$params") parameters, not 38"

# Parameter id k is port k + 3; every field must agree (numbers to lv2info's six decimals).
join -t'|' -j1 <(awk -F'|' 'index($2, "#ControlPort") { print $1 - 3 "|" $4 "|" $5 "|" $6 "|" $7 }' <<<"$ports" | sort -t'|' -k1,1) \
               <(sort -t'|' -k1,1 <<<"$params") |
  awk -F'|' '
    function differ(a, b) { d = a - b; if (d < 0) d = -d; return d > 5e-7 * (b < 0 ? -b : b) + 5e-7 }
    { n++
      if ($2 != $6) { print "id " $1 ": name \"" $2 "\" is \"" $6 "\" in CLAP"; bad = 1 }
      if (differ($3, $7) || differ($4, $8) || differ($5, $9)) {
        print "id " $1 " (" $2 "): range " $3 ".." $4 " default " $5 " is " $7 ".." $8 " default " $9 " in CLAP"; bad = 1 } }
    END { if (n != 38) { print "only " n " ports matched a parameter id"; bad = 1 } exit bad }' ||
  fail "lv2info and the CLAP edition disagree"

# lv2bench instantiates and runs it (under a sanitizer build its runtime is preloaded).
bench=$(LD_PRELOAD=$preload ASAN_OPTIONS=detect_leaks=0 lv2bench -b 256 -n 96000 "$uri") || fail "lv2bench failed"
grep -qE "^[0-9.]+ $uri\$" <<<"$bench" || fail "lv2bench printed: $bench"
echo "lv2info: 2+2 audio ports, 38 control ports as in Tessik.clap, X11 UI, state; lv2bench: $bench"
