#!/usr/bin/env bash
# Drives scripts/instructions-gate with small tables and with the committed
# baseline, and checks its exit status and what it names on failure.
#
# Usage: instructions_gate_test.sh GATE BASELINE [MEASURED]
#   MEASURED (default: BASELINE itself) is a table of figures that must pass
#   against BASELINE and fail, every operation, against BASELINE lowered by
#   10 %; CI hands it the figures it has just measured.
set -u

gate=${1:?usage: instructions_gate_test.sh GATE BASELINE [MEASURED]}
committed=${2:?usage: instructions_gate_test.sh GATE BASELINE [MEASURED]}
measured=${3:-$committed}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

base="$tmp/base"
printf '# a comment\nload_off\t1000.0\ttrack\tload, shuffle off\nplay_next\t2731.0\tcall\tplay_next (+remove)\n' >"$base"

# One case: a name, the measured table, the exit status expected and a text
# the output must hold ("" for none).
check() {
  local name=$1 measured=$2 want=$3 text=$4
  printf "$measured" >"$tmp/now"
  out=$("$gate" "$base" "$tmp/now" 2>&1)
  rc=$?
  if [ "$rc" != "$want" ]; then
    echo "FAIL $name: exit $rc, expected $want"; echo "$out"; failures=$((failures + 1))
  elif [ -n "$text" ] && ! printf '%s\n' "$out" | grep -qF -- "$text"; then
    echo "FAIL $name: output lacks '$text'"; echo "$out"; failures=$((failures + 1))
  fi
}

L='load_off\t%s\ttrack\tload, shuffle off\n'
P='play_next\t%s\tcall\tplay_next (+remove)\n'
rows() { printf "$L$P" "$1" "$2"; }

check "equal"              "$(rows 1000.0 2731.0)" 0 "+0.00 %"
check "within 3 %"         "$(rows 1029.9 2731.0)" 0 ""
check "just above 3 %"     "$(rows 1030.1 2731.0)" 1 \
  "FAILED load_off (load, shuffle off): 1030.1 instructions per track, baseline 1000.0"
check "per call above"     "$(rows 1000.0 3000.0)" 1 "FAILED play_next"
check "not measured"       "$(printf "$L" 1000.0)" 1 "play_next (play_next (+remove)): not measured"
check "no baseline"        "$(rows 1000.0 2731.0)\nexport\t2803.0\tcall\texport\n" 1 \
  "export (export): 2803.0 instructions per call, no baseline"
check "below: a reminder"  "$(rows 900.0 2731.0)" 0 "lower it in this commit: load_off"
check "malformed figure"   "$(rows 1.0e3 2731.0)" 2 "expected key, figure, unit, label"

# The measured figures pass against the committed baseline, and fail for
# every operation it holds against a copy lowered by 10 %.
if ! "$gate" "$committed" "$measured" >"$tmp/out" 2>&1; then
  echo "FAIL the figures do not pass against the committed baseline"; cat "$tmp/out"
  failures=$((failures + 1))
fi
awk -F'\t' -v OFS='\t' '/^#/ || NF == 0 { print; next } { $2 = sprintf("%.1f", $2 * 0.9); print }' \
  "$committed" >"$tmp/lowered"
"$gate" "$tmp/lowered" "$measured" >"$tmp/out" 2>&1
rc=$?
ops=$(grep -cv '^#' "$committed")
failed=$(grep -c '^instructions-gate: FAILED' "$tmp/out")
if [ "$rc" != 1 ] || [ "$failed" != "$ops" ] || [ "$ops" -lt 1 ]; then
  echo "FAIL lowered baseline: exit $rc, $failed of $ops operations failed"; cat "$tmp/out"
  failures=$((failures + 1))
fi

[ "$failures" = 0 ] && echo "instructions gate: all cases passed"
exit $((failures > 0))
