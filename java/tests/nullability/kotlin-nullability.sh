#!/bin/sh
# Compiles PlatformTypes.kt against the binding's jar, without the annotations' jar (as
# an app does), and checks that kotlinc refuses exactly the lines marked "// error",
# each with a type error: so Kotlin sees the binding's types with their nullability,
# not as platform types.
#
# Usage: kotlin-nullability.sh KOTLINC CLASS_PATH SOURCE WORK_DIR
set -u

fail() {
  echo "kotlin-nullability: $*" >&2
  exit 1
}

[ $# -eq 4 ] || { echo "usage: $0 KOTLINC CLASS_PATH SOURCE WORK_DIR" >&2; exit 2; }
kotlinc=$1 classpath=$2 source=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 2

"$kotlinc" -nowarn -jvm-target 1.8 -cp "$classpath" -d "$work/out.jar" "$source" \
  >"$work/log" 2>&1 && fail "PlatformTypes.kt compiled: Kotlin sees platform types"
cat "$work/log"
want=$(grep -n '// error:' "$source" | cut -d: -f1 | sort -n | tr '\n' ' ')
got=$(sed -n 's/^[^:]*PlatformTypes\.kt:\([0-9]*\):[0-9]*: error: .*/\1/p' "$work/log" |
  sort -nu | tr '\n' ' ')
[ -n "$want" ] || fail "no line of $source is marked"
[ "$got" = "$want" ] || fail "the lines refused are '$got', not the marked '$want'"
bad=$(grep ': error: ' "$work/log" | grep -cv 'type mismatch\|[Nn]ull can not be a value of a non-null type')
[ "$bad" -eq 0 ] || fail "$bad errors are not about null"
echo "kotlin-nullability: kotlinc refuses the lines $want and no other"
