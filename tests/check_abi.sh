#!/bin/sh
# Checks the exported interface of the built shared object:
#  - the defined dynamic symbols are exactly the 26 pbk_ functions, each bound
#    to the version node PBK_1.0 (the node's own symbol may appear as well);
#  - the SONAME is the file name, which is how Android loads the library;
#  - NEEDED names only the C library, the dynamic loader, yyjson and libm.
# Works for any target architecture: only readelf's text output is read.
# READELF selects the readelf to use (for example a cross toolchain's).
#
# Usage: check_abi.sh path/to/lib.so
set -u

so=${1:?usage: check_abi.sh path/to/lib.so}
me=check_abi
. "$(dirname "$0")/elf_read.sh"

expected="pbk_abi_version pbk_add_to_queue_json pbk_check_sleep_timer pbk_clear_up_next
pbk_create pbk_cycle_repeat pbk_destroy pbk_export_resume_json pbk_free pbk_jump
pbk_last_error pbk_move_up_next pbk_next pbk_on_track_ended pbk_play_next_json
pbk_previous pbk_remove_up_next pbk_restore_resume_json pbk_selftest
pbk_set_rate pbk_set_repeat pbk_set_shuffle pbk_set_sleep_timer
pbk_set_tracks_json pbk_state_json pbk_version"
expected=$(printf '%s\n' $expected | sort)

# Rows of the symbol table are "N: value size type bind vis ndx name", where
# vis may carry a bracketed note (as on aarch64). Defined symbols are those
# whose section index is not UND; local ones are not exports.
defined=$(printf '%s\n' "$syms" | awk '
  $1 ~ /^[0-9]+:$/ && NF >= 8 {
    undef = 0
    for (i = 2; i < NF; i++) if ($i == "UND") undef = 1
    if (undef || $5 == "LOCAL") next
    print $4, $NF
  }')

got=""
while read -r type name; do
  [ -n "$name" ] || continue
  case $name in
    PBK_1.0) continue ;;  # the version definition itself
    pbk_*@@PBK_1.0)
      [ "$type" = FUNC ] || fail "export is not a function: $name ($type)"
      got="$got ${name%@@PBK_1.0}" ;;
    *) fail "unexpected export: $name" ;;
  esac
done <<EOT
$defined
EOT
got=$(printf '%s\n' $got | sort)

missing=$(printf '%s\n' "$expected" | grep -vxF -e "$got" 2>/dev/null)
[ -n "$got" ] || missing=$expected
for name in $missing; do fail "missing export: $name@@PBK_1.0"; done
dups=$(printf '%s\n' $got | uniq -d)
for name in $dups; do fail "exported twice: $name"; done
extra=$(printf '%s\n' $got | grep -vxF -e "$expected")
for name in $extra; do fail "unexpected export: $name@@PBK_1.0"; done

file=$(basename "$so")
sonames=$(printf '%s\n' "$dyn" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
[ "$sonames" = "$file" ] || fail "SONAME is '${sonames:-none}', expected '$file'"

needed=$(printf '%s\n' "$dyn" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
for lib in $needed; do
  case $lib in
    libc.so*|ld-linux*|ld-*.so*|libyyjson.so*|libm.so*) ;;
    *) fail "unexpected NEEDED entry: $lib" ;;
  esac
done

[ "$status" -eq 0 ] && echo "check_abi: $file exports the 26 functions at PBK_1.0"
exit "$status"
