#!/bin/sh
# Runs the JUnit 5 tests on this machine's JVM with -Xcheck:jni. The JVM's
# checks only print warnings, so the run fails on any line of its output that
# carries one, as well as on a failed test.
#
# Usage: run-tests.sh JAVA JUNIT_CONSOLE_JAR CLASS_PATH LIBRARY_DIR [-Dname=value...]
#   CLASS_PATH   the binding's jar and the tests' jar, ':'-separated
#   LIBRARY_DIR  where the glue and the core library lie
# Any further arguments are JVM options (the tests' system properties).
set -u

[ $# -ge 4 ] || { echo "usage: $0 JAVA JUNIT_CONSOLE_JAR CLASS_PATH LIBRARY_DIR [JVM_OPTION...]" >&2; exit 2; }
java=$1 junit=$2 classpath=$3 libdir=$4
shift 4

out=$(mktemp) || exit 2
trap 'rm -f "$out"' EXIT
# A console launcher of JUnit 5.10 or later takes its command first (and warns
# without it); one before knows no --version, nor commands.
command=""
"$java" -jar "$junit" --version >/dev/null 2>&1 && command=execute
"$java" -Xcheck:jni -Djava.library.path="$libdir" "$@" -jar "$junit" $command \
  --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests \
  --class-path "$classpath" --scan-class-path "$classpath" >"$out" 2>&1
status=$?
cat "$out"
if grep -n 'WARNING' "$out" >&2; then
  echo "run-tests: the JVM printed warnings (above); failing the run" >&2
  status=1
fi
exit "$status"
