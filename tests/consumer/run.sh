#!/bin/sh
# Installs the built library into a temporary prefix, moves the prefix (the
# run paths and both package files must find it from where they lie), and
# runs it as it is: the installed pbk-queue and, when the Java binding is
# built, a small Java program on the installed jar, glue and core (with
# -Djava.library.path=<prefix>/lib), with no LD_LIBRARY_PATH when the install
# copied yyjson; the jar's javadoc and sources jars must lie beside it. Then
# it builds and runs this consumer project against the prefix: once through
# find_package and once through pkg-config (the session store's host,
# consumer_store.c, the first way only).
#
# Usage: run.sh BUILD_DIR WORK_DIR YYJSON_CMAKE_DIR YYJSON_LIBDIR YYJSON_COPIED [JAVA JAVAC]
#   YYJSON_CMAKE_DIR  folder of yyjson's CMake package (yyjson_DIR)
#   YYJSON_LIBDIR     folder of yyjson's shared object and pkgconfig/
#   YYJSON_COPIED     ON when the install puts yyjson's shared object beside the
#                     core (the project's own copy), OFF for the system's or
#                     one in a prefix of its own
#   JAVA JAVAC        the JDK's java and javac, when the Java binding is built
# Honours CMAKE, CMAKE_GENERATOR, CC, CXX, PKG_CONFIG and READELF.
set -eu

[ $# -eq 5 ] || [ $# -eq 7 ] ||
  { echo "usage: $0 BUILD_DIR WORK_DIR YYJSON_CMAKE_DIR YYJSON_LIBDIR YYJSON_COPIED [JAVA JAVAC]" >&2; exit 2; }
build=$1 work=$2 yyjson_dir=$3 yyjson_libdir=$4 yyjson_copied=$5 java=${6:-} javac=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
cmake=${CMAKE:-cmake}
pkg_config=${PKG_CONFIG:-pkg-config}
soname=libhalvern-tenvale-queue-playback-state.so
# What runs here finds the library and a copied yyjson through run paths alone.
# A yyjson that the install does not copy lies where the system's loader looks,
# or in a prefix of its own, which LD_LIBRARY_PATH names then.
unset LD_LIBRARY_PATH
[ "$yyjson_copied" = ON ] || export LD_LIBRARY_PATH="$yyjson_libdir"

fail() { echo "consumer: $*" >&2; exit 1; }
step() { echo "consumer: $*"; }

rm -rf "$work"
mkdir -p "$work"
"$cmake" --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
prefix=$work/prefix

lib=$(find "$prefix" -name "$soname" -type f | head -n 1)
[ -n "$lib" ] || fail "no $soname installed"
libdir=$(dirname "$lib")
for f in include/pbk.h include/pbk.hpp; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
for f in cmake/pbk/pbkConfig.cmake cmake/pbk/pbkConfigVersion.cmake pkgconfig/pbk.pc; do
  [ -f "$libdir/$f" ] || fail "$f not installed beside the library"
done
"${READELF:-readelf}" -d "$lib" | grep -q "(SONAME).*\[$soname\]" ||
  fail "installed library does not carry the SONAME $soname"
step "installed $(basename "$lib") with its SONAME, headers and package files"

# yyjson: the project's copy lies beside the core, as its file and its SONAME
# link only; a system yyjson is not copied.
if [ "$yyjson_copied" = ON ]; then
  set -- "$libdir"/libyyjson.so.0.12.*
  [ $# -eq 1 ] && [ -f "$1" ] && [ ! -L "$1" ] || fail "no libyyjson.so.0.12.x file beside the library: $*"
  [ -L "$libdir/libyyjson.so.0" ] && [ "$(readlink -f "$libdir/libyyjson.so.0")" = "$(readlink -f "$1")" ] ||
    fail "libyyjson.so.0 beside the library is not a link to $(basename "$1")"
  for f in "$libdir/libyyjson.so" "$libdir/pkgconfig/yyjson.pc" "$libdir/cmake/yyjson" "$prefix/include/yyjson.h"; do
    [ ! -e "$f" ] && [ ! -L "$f" ] || fail "installed what only building against yyjson needs: $f"
  done
  step "installed yyjson's $(basename "$1") and its SONAME link beside the library"
else
  [ -z "$(find "$prefix" -name 'libyyjson*')" ] || fail "installed a copy of the system's yyjson"
fi

# loaded_from PROGRAM LIBRARY: where the loader finds LIBRARY for PROGRAM.
loaded_from() {
  path=$(LD_TRACE_LOADED_OBJECTS=1 "$1" | awk -v lib="$2" '$1 == lib && $2 == "=>" { print $3 }')
  [ -n "$path" ] && readlink -f "$path"
}

# The installed host finds the library and yyjson through its run path.
"$prefix/bin/pbk-queue" </dev/null || fail "installed pbk-queue does not start"
echo version | "$prefix/bin/pbk-queue" | grep -qx 'version: 1.0.0 (abi 1)' ||
  fail "installed pbk-queue does not answer"
[ "$(loaded_from "$prefix/bin/pbk-queue" "$soname")" = "$(readlink -f "$lib")" ] ||
  fail "installed pbk-queue loads another $soname"
if [ "$yyjson_copied" = ON ]; then
  [ "$(loaded_from "$prefix/bin/pbk-queue" libyyjson.so.0)" = "$(readlink -f "$libdir/libyyjson.so.0")" ] ||
    fail "installed pbk-queue does not load the yyjson beside the library"
fi
step "the moved prefix's pbk-queue runs"

# A JVM finds the glue and the core on java.library.path, and the core finds
# yyjson through its own run path.
if [ -n "$java" ]; then
  jar=$prefix/share/java/halvern-tenvale-queue-playback-state.jar
  [ -f "$jar" ] || fail "the jar is not installed"
  for companion in javadoc sources; do
    [ -f "${jar%.jar}-$companion.jar" ] || fail "the $companion jar is not installed beside the jar"
  done
  [ -f "$libdir/libhalvern-tenvale-queue-playback-state-jni.so" ] || fail "the glue is not installed beside the library"
  mkdir -p "$work/java"
  "$javac" -d "$work/java" -cp "$jar" "$here/Consumer.java" || fail "compiling the Java consumer failed"
  out=$("$java" "-Djava.library.path=$libdir" -cp "$jar:$work/java" Consumer 2>&1) ||
    { echo "$out" >&2; fail "the Java consumer failed"; }
  [ "$out" = "consumer_java 1.0.0: ok" ] || { echo "$out" >&2; fail "the Java consumer said something else"; }
  step "a JVM runs the installed jar, glue and core; the javadoc and sources jars lie beside it"
fi

# find_package: a version that the package cannot satisfy is refused.
if "$cmake" -S "$here" -B "$work/too-new" -DCMAKE_PREFIX_PATH="$prefix" \
     -Dyyjson_DIR="$yyjson_dir" -DPBK_WANT_VERSION=2.0 >"$work/too-new.log" 2>&1; then
  fail "find_package(pbk 2.0) accepted version 1"
fi
"$cmake" -S "$here" -B "$work/by-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -Dyyjson_DIR="$yyjson_dir" >"$work/by-cmake.log" 2>&1 ||
  { cat "$work/by-cmake.log" >&2; fail "configuring with find_package failed"; }
"$cmake" --build "$work/by-cmake" >>"$work/by-cmake.log" 2>&1 ||
  { cat "$work/by-cmake.log" >&2; fail "building with find_package failed"; }
# The consumer's run path names the library's folder; the library finds yyjson
# through its own run path (the copy beside it) or in the system's folders.
"$work/by-cmake/consumer_c" || fail "find_package: C consumer failed"
"$work/by-cmake/consumer_cxx" || fail "find_package: C++ consumer failed"
"$work/by-cmake/consumer_store" "$work/by-cmake/queue.pbkstore" ||
  fail "find_package: the session store's consumer failed"
if [ "$yyjson_copied" = ON ]; then
  [ "$(loaded_from "$work/by-cmake/consumer_c" libyyjson.so.0)" = "$(readlink -f "$libdir/libyyjson.so.0")" ] ||
    fail "the library does not find the yyjson beside it"
fi

# pkg-config: yyjson's package file comes from where it was unpacked (pbk.pc
# requires it); the link and the run find its shared object as the library
# does.
PKG_CONFIG_PATH=$libdir/pkgconfig:$yyjson_libdir/pkgconfig
export PKG_CONFIG_PATH
[ "$("$pkg_config" --modversion pbk)" = 1.0.0 ] || fail "pkg-config reports another version"
yyjson_pc_libdir=$("$pkg_config" --variable=libdir yyjson) || fail "pkg-config finds no yyjson"
[ -f "$yyjson_pc_libdir/libyyjson.so" ] || fail "yyjson.pc names a libdir without libyyjson.so: $yyjson_pc_libdir"
cflags=$("$pkg_config" --cflags pbk)
libs=$("$pkg_config" --libs pbk)
rpath=-Wl,-rpath,$("$pkg_config" --variable=libdir pbk)
mkdir -p "$work/by-pkg-config"
# shellcheck disable=SC2086 # the flags are word lists
${CC:-cc} -std=c99 $cflags "$here/consumer.c" -o "$work/by-pkg-config/consumer_c" $libs "$rpath" ||
  fail "pkg-config: building the C consumer failed"
# shellcheck disable=SC2086
${CXX:-c++} -std=c++17 $cflags "$here/consumer.cpp" -o "$work/by-pkg-config/consumer_cxx" $libs "$rpath" ||
  fail "pkg-config: building the C++ consumer failed"
"$work/by-pkg-config/consumer_c" || fail "pkg-config: C consumer failed"
"$work/by-pkg-config/consumer_cxx" || fail "pkg-config: C++ consumer failed"
step "find_package and pkg-config consumers built and ran"
