#!/bin/sh
# Shrinks a small app (ShrunkPlayer.java) together with the binding's jar through
# ProGuard, as an Android release build does: Android's default rule for natives plus the
# rules that the jar carries, read out of the built jar, with optimisation and
# obfuscation on. The shrunk app must then run on the JVM under -Xcheck:jni, with no
# warning. The same shrink without any one of the jar's rules must fail, or this test
# could not see that rule lost.
#
# Usage: shrink-test.sh JAVA JAR PROGUARD BINDING_JAR APP_JAR TOOLS_JAR LIBRARY_DIR WORK_DIR
#   JAR        the JDK's jar tool, which reads the rules out of BINDING_JAR
#   PROGUARD   the proguard command (Debian package proguard-cli, 6.2)
#   TOOLS_JAR  holds Java8Api, which writes the Java 8 API for -libraryjars
#   WORK_DIR   emptied and filled with the shrunk jars, their maps and logs
set -u

fail() {
  echo "shrink-test: $*" >&2
  exit 1
}

[ $# -eq 8 ] || { echo "usage: $0 JAVA JAR PROGUARD BINDING_JAR APP_JAR TOOLS_JAR LIBRARY_DIR WORK_DIR" >&2; exit 2; }
java=$1 jartool=$2 proguard=$3 binding=$4 app=$5 tools=$6 libdir=$7 work=$8

command -v "$proguard" >/dev/null 2>&1 ||
  fail "ProGuard not found ('$proguard'); install Debian's proguard-cli and configure again"

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2

# The rules as the jar carries them: one file at each of the places the tools read.
rules=halvern-tenvale-queue-playback-state.pro
"$jartool" xf "$binding" "META-INF/proguard/$rules" "META-INF/com.android.tools/r8/$rules" \
  "META-INF/com.android.tools/proguard/$rules" || fail "cannot read the jar $binding"
for copy in com.android.tools/r8 com.android.tools/proguard; do
  [ -f "META-INF/$copy/$rules" ] || fail "the jar lacks META-INF/$copy/$rules"
  cmp "META-INF/proguard/$rules" "META-INF/$copy/$rules" ||
    fail "the jar's META-INF/$copy/$rules differs from META-INF/proguard/$rules"
done

"$java" -cp "$tools" Java8Api java8-api.jar || fail "cannot write the Java 8 API"
cat >app.pro <<EOF
-injars '$app'
-injars '$binding'(!META-INF/**)
-libraryjars java8-api.jar
-keep public class example.player.ShrunkPlayer {
    public static void main(java.lang.String[]);
}
EOF
# Android's default rule for natives (proguard-android.txt), which keeps the names of
# the natives that are used and of their classes.
cat >android-natives.pro <<EOF
-keepclasseswithmembernames class * {
    native <methods>;
}
EOF

# shrink NAME [OPTION...]: NAME.jar and NAME.map from app.pro and the options.
shrink() {
  name=$1
  shift
  "$proguard" @app.pro -outjars "$name.jar" -printmapping "$name.map" "$@" >"$name.log" 2>&1 ||
    { cat "$name.log"; fail "ProGuard failed ($name)"; }
}

# run NAME: runs the app of NAME.jar; its output in NAME.out, its status in $status.
run() {
  "$java" -Xcheck:jni "-Djava.library.path=$libdir" -cp "$1.jar" example.player.ShrunkPlayer \
    >"$1.out" 2>&1
  status=$?
  cat "$1.out"
}

# works NAME HOW: the app of NAME.jar runs and answers right, with no warning from the JVM.
works() {
  echo "== the app shrunk $2"
  run "$1"
  [ "$status" -eq 0 ] && grep -qx 'shrunk app: ok' "$1.out" ||
    fail "the app shrunk $2 does not work (status $status)"
  ! grep -n WARNING "$1.out" || fail "the JVM printed warnings"
}

shrink with-rules -include android-natives.pro -include "META-INF/proguard/$rules"
works with-rules "with the jar's rules"
# Obfuscation ran, and the rules keep no more than they must: the class keeps its name,
# its other methods and the binding's other classes do not.
grep -qx 'halvern.tenvale.queue.PlaybackQueue -> halvern.tenvale.queue.PlaybackQueue:' \
  with-rules.map || fail "PlaybackQueue lost its name"
grep -q ' stateJson() -> stateJson$' with-rules.map && fail "the rules keep stateJson's name"
grep -q '^halvern\.tenvale\.queue\.[A-Za-z]* -> halvern\.tenvale\.queue\.[a-z]*:$' with-rules.map ||
  fail "no class of the binding was renamed: is obfuscation off?"

# The jar's rules need nothing of Android's: the class name too is theirs to keep.
shrink rules-alone -include "META-INF/proguard/$rules"
works rules-alone "with the jar's rules alone"

# Each of the jar's rules is needed: the jar's rules with one of them cut out (the block
# from its opening line to the next closing brace), and Android's default rule for
# natives, which keeps some natives and none of the exceptions. Without the natives' rule
# the load fails with the NoSuchMethodError of a native the app never reaches; without
# the exceptions' rule, with the NoClassDefFoundError of the exception the glue looks up
# by its name. Either way no native may stay registered.
# without RULE_START NAME: the jar's rules, less the block that opens with RULE_START.
without() {
  awk -v start="$1" 'index($0, start) == 1 { cut = 1 } !cut { print } cut && /^}/ { cut = 0 }' \
    "META-INF/proguard/$rules" >"$2.pro"
  grep -q "^$1" "$2.pro" && fail "cannot cut '$1' out of the rules"
  cmp -s "$2.pro" "META-INF/proguard/$rules" && fail "the rules have no '$1'"
  shrink "$2" -include android-natives.pro -include "$2.pro"
  echo "== the app shrunk without the rule '$1'"
  run "$2"
  [ "$status" -ne 0 ] || fail "the app shrunk without '$1' works: the test cannot see it lost"
  grep -qx 'shrunk app: after the failed load nCreate threw java.lang.UnsatisfiedLinkError' \
    "$2.out" || fail "the failed load left natives registered"
}
without '-keepclassmembers class halvern.tenvale.queue.PlaybackQueue' without-natives
grep -q 'NoSuchMethodError: .*halvern\.tenvale\.queue\.PlaybackQueue\.n[A-Za-z]*(' without-natives.out ||
  fail "the app shrunk without the natives' rule failed otherwise than by a removed native"
without '-if class halvern.tenvale.queue.PlaybackQueue' without-exceptions
grep -q 'NoClassDefFoundError: halvern/tenvale/queue/[A-Za-z0-9]*Exception' without-exceptions.out ||
  fail "the app shrunk without the exceptions' rule failed otherwise than by a renamed exception"
echo "shrink-test: ok"
