#!/bin/sh
# Runs a command block of a page as the page shows it: the N-th ```sh block
# after the heading HEADING of PAGE, in a folder laid out as a checkout after
# scripts/test (build/ the build folder, java/ and tests/ the sources'), and
# checks that it prints WANT. So the page's commands and what they do cannot
# drift apart.
#
# Usage: run.sh PAGE HEADING N WANT SOURCE_DIR BUILD_DIR WORK_DIR [PATH_DIR]
#   PATH_DIR  a folder put first on the PATH (where the build found kotlinc)
set -u

fail() {
  echo "page-command: $*" >&2
  exit 1
}

[ $# -ge 7 ] || { echo "usage: $0 PAGE HEADING N WANT SOURCE_DIR BUILD_DIR WORK_DIR [PATH_DIR]" >&2; exit 2; }
page=$1 heading=$2 n=$3 want=$4 src=$5 build=$6 work=$7 path_dir=${8:-}

rm -rf "$work" && mkdir -p "$work/checkout" || exit 2
awk -v heading="$heading" -v n="$n" '
  $0 == heading { after = 1; next }
  after && /^#/ && !inside { after = 0 }
  after && /^```sh$/ { inside = 1; count++; next }
  inside && /^```$/ { inside = 0; if (count == n) exit; next }
  inside && count == n { print }
' "$page" >"$work/command.sh"
[ -s "$work/command.sh" ] || fail "no sh block $n under '$heading' in $page"
echo "page-command: block $n under '$heading' of $(basename "$page"):"
cat "$work/command.sh"

ln -s "$build" "$work/checkout/build" && ln -s "$src/java" "$work/checkout/java" &&
  ln -s "$src/tests" "$work/checkout/tests" || exit 2
[ -z "$path_dir" ] || PATH=$path_dir:$PATH
# -e: a command of the block that fails fails it, as a reader would see it stop.
out=$(cd "$work/checkout" && sh -e "$work/command.sh" 2>&1)
status=$?
echo "$out"
[ "$status" -eq 0 ] || fail "the block failed with status $status"
echo "$out" | grep -qxF "$want" || fail "the block did not print '$want'"
echo "page-command: the block runs as the page shows it and prints '$want'"
