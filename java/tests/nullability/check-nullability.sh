#!/bin/sh
# Checks that every public signature of the binding says what may be null, so that
# Kotlin sees no platform types: in each public class of the jar, every public or
# protected field, method and constructor carries org.jetbrains.annotations.NotNull or
# Nullable on each of its reference types (a field's type, a method's return type and
# each parameter that is no primitive), as the class file records it. The members that
# the compiler writes for an enum (its constants, values(), valueOf) are left out.
#
# Usage: check-nullability.sh JAVAP JAR BINDING_JAR WORK_DIR
#   JAVAP, JAR  the JDK's javap and jar tools
set -u

fail() {
  echo "check-nullability: $*" >&2
  exit 1
}

[ $# -eq 4 ] || { echo "usage: $0 JAVAP JAR BINDING_JAR WORK_DIR" >&2; exit 2; }
javap=$1 jartool=$2 binding=$3 work=$4
[ -f "$binding" ] || fail "no $binding: is the binding built?"
binding=$(cd "$(dirname "$binding")" && pwd)/$(basename "$binding")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
"$jartool" xf "$binding" || fail "cannot read $binding"

classes=$(find halvern -name '*.class' | sort)
[ -n "$classes" ] || fail "no classes in $binding"
# The class files' own javap -v -p text, one after the other.
# shellcheck disable=SC2086
"$javap" -v -p $classes >javap.txt || fail "javap failed"

awk '
function is_ref(t) { return t ~ /^[L[]/ }
# The types of a descriptor: ret gets the return type, params[0..n-1] the parameters.
function parse(d,   i, c, t, n) {
  n = 0
  if (substr(d, 1, 1) != "(") { ret = d; return 0 }
  i = 2
  while ((c = substr(d, i, 1)) != ")") {
    t = ""
    while (c == "[") { t = t c; i++; c = substr(d, i, 1) }
    if (c == "L") { t = t substr(d, i, index(substr(d, i), ";")); i += index(substr(d, i), ";") }
    else { t = t c; i++ }
    params[n++] = t
  }
  ret = substr(d, i + 1)
  return n
}
function check(   n, k) {
  if (member == "" || !public_class || flags !~ /ACC_PUBLIC|ACC_PROTECTED/) return
  if (flags ~ /ACC_SYNTHETIC|ACC_BRIDGE/) return
  if (enum_class && (flags ~ /ACC_ENUM/ || name == "values" || name == "valueOf")) return
  checked++
  n = parse(desc)
  if (is_field) {
    if (is_ref(ret) && !("FIELD" in seen)) bad(member " has no nullability")
    return
  }
  if (is_ref(ret) && !("METHOD_RETURN" in seen)) bad(member ": its return type has no nullability")
  for (k = 0; k < n; k++)
    if (is_ref(params[k]) && !(("PARAM" k) in seen)) bad(member ": parameter " k " has no nullability")
}
function bad(msg) { print "check-nullability: " msg > "/dev/stderr"; failed = 1 }
function reset_member() { member = ""; desc = ""; flags = ""; name = ""; is_field = 0; in_ta = 0; split("", seen) }
/^Classfile / { check(); reset_member(); cls = ""; next }
/^([a-z]+ )*(class|interface) [a-z]/ {
  cls = $0; public_class = ($0 ~ /^public /); enum_class = ($0 ~ / extends java\.lang\.Enum</); next
}
/^  flags: / && member == "" { next }
/^  [^ ].*;$/ {
  check(); reset_member()
  member = substr($0, 3); sub(/;$/, "", member)
  is_field = (member !~ /\(/)
  decl = member; sub(/\(.*/, "", decl); k = split(decl, w, " "); name = w[k]; sub(/.*\./, "", name)
  next
}
/^    descriptor: / { desc = $2; next }
/^    flags: / { flags = $0; next }
/^    RuntimeInvisibleTypeAnnotations:/ { in_ta = 1; next }
/^    [A-Za-z]/ { in_ta = 0; next }
in_ta && /^      [0-9]+: #[0-9]+\(\): / {
  pos = $0; sub(/^[^:]*: #[0-9]+\(\): /, "", pos)
  if (pos ~ /^METHOD_FORMAL_PARAMETER, param_index=/) { sub(/.*param_index=/, "", pos); pos = "PARAM" pos }
  getline
  if ($0 ~ /^ *org\.jetbrains\.annotations\.(NotNull|Nullable)$/) seen[pos] = 1
  next
}
/^}/ { check(); reset_member(); next }
END {
  check()
  if (checked == 0) { print "check-nullability: no public member found" > "/dev/stderr"; exit 1 }
  if (!failed) print "check-nullability: " checked " public members say what may be null"
  exit failed
}' javap.txt
