#!/bin/sh
# Checks the exported interface of the built shared object:
#  - the defined dynamic symbols are exactly the 26 pbk_ functions of the
#    interface, each bound to the version node PBK_1.0, and the extension's
#    functions, each bound to PBK_1.1, and the store's and the binding's
#    reads to PBK_1.2, and the queue screen's edits and the store's health
#    to PBK_1.3 (the nodes' own symbols may appear as well);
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
extension="pbk_restore_resume_json_err pbk_current_index pbk_queue_count pbk_library_count
pbk_track_at pbk_library_track_at pbk_revision pbk_changes_since pbk_status_json
pbk_queue_window_json pbk_changes_since_json
pbk_set_tracks pbk_play_next_track pbk_add_to_queue_track
pbk_export_session_json pbk_restore_session_json pbk_restore_session pbk_last_session_report"
store="pbk_store_open_json pbk_store_open pbk_store_note_position pbk_store_sync
pbk_store_checkpoint pbk_store_stats pbk_store_close"
binding="pbk_status"
edits="pbk_insert_tracks_json pbk_insert_tracks pbk_remove_range pbk_move_range pbk_peek_ahead"
health="pbk_store_health_of"
expected=$( (printf '%s@@PBK_1.0\n' $expected; printf '%s@@PBK_1.1\n' $extension
  printf '%s@@PBK_1.2\n' $store $binding; printf '%s@@PBK_1.3\n' $edits $health) | sort)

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
    PBK_1.0|PBK_1.1|PBK_1.2|PBK_1.3) continue ;;  # the version definitions themselves
    pbk_*@@PBK_1.*)
      [ "$type" = FUNC ] || fail "export is not a function: $name ($type)"
      got="$got $name" ;;
    *) fail "unexpected export: $name" ;;
  esac
done <<EOT
$defined
EOT
got=$(printf '%s\n' $got | sort)

missing=$(printf '%s\n' "$expected" | grep -vxF -e "$got" 2>/dev/null)
[ -n "$got" ] || missing=$expected
for name in $missing; do fail "missing export: $name"; done
dups=$(printf '%s\n' $got | uniq -d)
for name in $dups; do fail "exported twice: $name"; done
extra=$(printf '%s\n' $got | grep -vxF -e "$expected")
for name in $extra; do fail "unexpected export (or at another node): $name"; done

# Each node inherits the one before: its definition names that one as its parent.
verdefs=$("$readelf" -V -W "$so" | sed -n '/\.gnu\.version_d/,/\.gnu\.version_r/p')
for pair in PBK_1.1:PBK_1.0 PBK_1.2:PBK_1.1 PBK_1.3:PBK_1.2; do
  node=${pair%%:*} parent=${pair#*:}
  printf '%s\n' "$verdefs" |
    awk -v node="$node" -v parent="$parent" '$NF == node && /Name:/ {getline; if ($NF == parent && /Parent 1:/) ok = 1} END {exit !ok}' ||
    fail "$node is not defined with $parent as its parent"
done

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

[ "$status" -eq 0 ] && echo "check_abi: $file exports the 26 functions at PBK_1.0 and the extension at PBK_1.1 and PBK_1.2"
exit "$status"
