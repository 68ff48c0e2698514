#!/bin/sh
# Checks the interface of the built JNI glue:
#  - the only defined dynamic symbol is JNI_OnLoad, a function;
#  - the SONAME is the file name, as Android loads libraries by file name;
#  - NEEDED names only the C library, the dynamic loader, libm and the core
#    library (no C++ runtime);
#  - the run path is $ORIGIN, where the core lies beside it;
#  - every LOAD segment is aligned for 16 KB pages.
# READELF selects the readelf to use (for example a cross toolchain's).
#
# Usage: check_exports.sh path/to/libhalvern-tenvale-queue-playback-state-jni.so
set -u

so=${1:?usage: check_exports.sh path/to/glue.so}
me=check_exports
. "$(dirname "$0")/../tests/elf_read.sh"

# Rows are "N: value size type bind vis ndx name"; defined means ndx is not UND.
defined=$(printf '%s\n' "$syms" | awk '
  $1 ~ /^[0-9]+:$/ && NF >= 8 {
    for (i = 2; i < NF; i++) if ($i == "UND") next
    if ($5 == "LOCAL") next
    print $4, $NF
  }')
[ "$defined" = "FUNC JNI_OnLoad" ] ||
  fail "defined exports are not just JNI_OnLoad: $(printf '%s' "$defined" | tr '\n' ' ')"

file=$(basename "$so")
soname=$(printf '%s\n' "$dyn" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
[ "$soname" = "$file" ] || fail "SONAME is '${soname:-none}', expected '$file'"

needed=$(printf '%s\n' "$dyn" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
printf '%s\n' "$needed" | grep -qxF libhalvern-tenvale-queue-playback-state.so ||
  fail "the core library is not NEEDED"
for lib in $needed; do
  case $lib in
    libc.so*|ld-linux*|ld-*.so*|libm.so*|libhalvern-tenvale-queue-playback-state.so) ;;
    *) fail "unexpected NEEDED entry: $lib" ;;
  esac
done

runpath=$(printf '%s\n' "$dyn" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\].*/\2/p')
[ "$runpath" = '$ORIGIN' ] || fail "run path is '${runpath:-none}', expected '\$ORIGIN'"

# Every loadable segment is aligned for 16 KB pages.
aligns=$("$readelf" -lW "$so" | awk '$1 == "LOAD" { print $NF }')
[ -n "$aligns" ] || fail "no LOAD segments"
for a in $aligns; do
  [ $((a)) -ge 16384 ] || fail "a LOAD segment is aligned to $a, not 16 KB"
done

[ "$status" -eq 0 ] && echo "check_exports: $file exports JNI_OnLoad alone"
exit "$status"
