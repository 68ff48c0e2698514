#!/bin/sh
# Installs the built library into a temporary prefix, moves the prefix (both
# package files must find it from where they lie), and builds and runs this
# consumer project against it: once through find_package and once through
# pkg-config.
#
# Usage: run.sh BUILD_DIR WORK_DIR YYJSON_CMAKE_DIR YYJSON_LIBDIR
#   YYJSON_CMAKE_DIR  folder of yyjson's CMake package (yyjson_DIR)
#   YYJSON_LIBDIR     folder of yyjson's shared object and pkgconfig/
# Honours CMAKE, CMAKE_GENERATOR, CC, CXX, PKG_CONFIG and READELF.
set -eu

[ $# -eq 4 ] || { echo "usage: $0 BUILD_DIR WORK_DIR YYJSON_CMAKE_DIR YYJSON_LIBDIR" >&2; exit 2; }
build=$1 work=$2 yyjson_dir=$3 yyjson_libdir=$4
here=$(cd "$(dirname "$0")" && pwd)
cmake=${CMAKE:-cmake}
pkg_config=${PKG_CONFIG:-pkg-config}
soname=libhalvern-tenvale-queue-playback-state.so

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

# The installed host finds the library next to it.
LD_LIBRARY_PATH=$yyjson_libdir "$prefix/bin/pbk-queue" </dev/null ||
  fail "installed pbk-queue does not start"
echo version | LD_LIBRARY_PATH=$yyjson_libdir "$prefix/bin/pbk-queue" | grep -qx 'version: 1.0.0 (abi 1)' ||
  fail "installed pbk-queue does not answer"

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
# The consumer's run path names the library's folder; the library itself
# finds yyjson through the loader's search path, here LD_LIBRARY_PATH.
LD_LIBRARY_PATH=$yyjson_libdir "$work/by-cmake/consumer_c" || fail "find_package: C consumer failed"
LD_LIBRARY_PATH=$yyjson_libdir "$work/by-cmake/consumer_cxx" || fail "find_package: C++ consumer failed"

# pkg-config: the link and the run find yyjson where it was unpacked, as they
# would find a system copy without help.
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
LD_LIBRARY_PATH=$yyjson_libdir ${CC:-cc} -std=c99 $cflags "$here/consumer.c" -o "$work/by-pkg-config/consumer_c" $libs "$rpath" ||
  fail "pkg-config: building the C consumer failed"
# shellcheck disable=SC2086
LD_LIBRARY_PATH=$yyjson_libdir ${CXX:-c++} -std=c++17 $cflags "$here/consumer.cpp" -o "$work/by-pkg-config/consumer_cxx" $libs "$rpath" ||
  fail "pkg-config: building the C++ consumer failed"
LD_LIBRARY_PATH=$yyjson_libdir "$work/by-pkg-config/consumer_c" || fail "pkg-config: C consumer failed"
LD_LIBRARY_PATH=$yyjson_libdir "$work/by-pkg-config/consumer_cxx" || fail "pkg-config: C++ consumer failed"
step "find_package and pkg-config consumers built and ran"
