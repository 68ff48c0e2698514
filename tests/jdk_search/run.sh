#!/bin/sh
# Configures this source tree as a fresh build would, with every standard place
# of a JDK hidden, so that what the build finds it finds by its own search:
#
#   javac-on-path    the JDK is reachable only through a javac on the PATH, at
#                    the end of a chain of symbolic links (as Debian's
#                    alternatives make it), with no default-java link and no
#                    JAVA_HOME: the binding must be configured and built.
#   java-home-later  a configure finds no JDK at all; the next one in the same
#                    build folder, with JAVA_HOME set, must find it, both with
#                    PBK_BUILD_JAVA left to its default and with it set to ON.
#
# The hiding happens in a private mount namespace (unshare, as root): the JDK
# is bound to WORK_DIR/jdk, then empty read-only folders are mounted over the
# places where FindJNI and FindJava look and over the folder that held the JDK,
# which leaves links such as /usr/bin/javac dangling. Nothing changes outside
# the namespace. Without one the test is skipped (status 77).
#
# Usage: run.sh CASE SOURCE_DIR WORK_DIR JDK
#   JDK  a JDK's top folder (bin/javac, include/jni.h)
# Honours CMAKE, CMAKE_GENERATOR, CC and CXX.
set -eu

if [ "${1:-}" != --hidden ]; then
  [ $# -eq 4 ] || { echo "usage: $0 javac-on-path|java-home-later SOURCE_DIR WORK_DIR JDK" >&2; exit 2; }
  if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "jdk-search: skipped: no private mount namespace here (needs root and unshare)"
    exit 77
  fi
  exec unshare --mount --propagation private sh "$0" --hidden "$@"
fi
shift
case=$1 src=$2 work=$3 jdk=$(readlink -f "$4")
cmake=${CMAKE:-cmake}

fail() { echo "jdk-search: $*" >&2; exit 1; }
skip() { echo "jdk-search: skipped: $*"; exit 77; }

[ -x "$jdk/bin/javac" ] && [ -f "$jdk/include/jni.h" ] || fail "not a JDK: $jdk"
holder=$(dirname "$jdk")
case $holder in /|/usr|/usr/local) skip "the JDK lies directly in $holder, which cannot be hidden" ;; esac

rm -rf "$work"
mkdir -p "$work/jdk" "$work/alternatives" "$work/bin"
mount --bind "$jdk" "$work/jdk"
for d in "$holder" /usr/lib/jvm /usr/lib64/jvm /usr/lib/java /usr/local/lib/java \
         /usr/local/share/java /usr/local/java /usr/java /usr/local/jdk-* /usr/local/jre-* \
         /usr/local/openjdk* /opt/sun-jdk-*; do
  [ -d "$d" ] && mount -t tmpfs -o ro tmpfs "$d"
done
unset JAVA_HOME

# Nothing may be left where FindJava looks: the PATH and its own guesses.
for d in $(echo "$PATH" | tr ':' ' ') /usr/lib/java/bin /usr/share/java/bin /usr/local/java/bin; do
  [ -x "$d/javac" ] && skip "a javac is still reachable as $d/javac once the JDK places are hidden"
done

configure() { # BUILD_DIR [ARGS...]: a configure as scripts/test makes it, quieter
  dir=$1
  shift
  "$cmake" -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DPBK_BUILD_TESTS=OFF "$@" \
    >>"$dir.log" 2>&1 || { cat "$dir.log" >&2; fail "configuring $dir failed"; }
}
status() { sed -n 's/^PBK_JAVA_STATUS:INTERNAL=//p' "$1/CMakeCache.txt"; }
build_binding() { # BUILD_DIR: the jar and the glue
  "$cmake" --build "$1" --target pbk_jar pbk_jni >>"$1.log" 2>&1 ||
    { cat "$1.log" >&2; fail "building the Java binding in $1 failed"; }
  [ -f "$1/halvern-tenvale-queue-playback-state.jar" ] || fail "no jar in $1"
  [ -f "$1/libhalvern-tenvale-queue-playback-state-jni.so" ] || fail "no glue in $1"
}
expect_status() { # BUILD_DIR PATTERN
  got=$(status "$1")
  # shellcheck disable=SC2254 # the pattern is one
  case $got in $2) ;; *) fail "$1: Java binding '$got', expected '$2'" ;; esac
}
headers="$work/jdk/include $work/jdk/include/linux"

case $case in
  javac-on-path)
    for tool in java javac jar; do
      ln -s "$work/jdk/bin/$tool" "$work/alternatives/$tool"
      ln -s "$work/alternatives/$tool" "$work/bin/$tool"
    done
    PATH=$work/bin:$PATH configure "$work/build"
    PATH=$work/bin:$PATH build_binding "$work/build"
    expect_status "$work/build" "built (jni.h from the javac on the PATH, $work/bin/javac: $headers; *"
    echo "jdk-search: a JDK reachable only through javac on the PATH builds the binding"
    ;;
  java-home-later)
    for how in default on; do
      dir=$work/$how
      configure "$dir"
      expect_status "$dir" "not built: no JDK with jni.h found*"
      if [ $how = on ]; then
        JAVA_HOME=$work/jdk configure "$dir" -DPBK_BUILD_JAVA=ON
      else
        JAVA_HOME=$work/jdk configure "$dir"
      fi
      expect_status "$dir" "built (jni.h from *: $headers; *"
    done
    build_binding "$work/default"
    echo "jdk-search: a JAVA_HOME set after a configure without a JDK builds the binding"
    ;;
  *) fail "unknown case '$case'" ;;
esac
