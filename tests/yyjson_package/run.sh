#!/bin/sh
# yyjson's own CMake install (how an Android build of it comes out) writes
# yyjson-config.cmake but no version file. Configures this source tree with
# yyjson_DIR naming such a package, made here around the build's yyjson: the
# configure must take that package, not pass over it to another yyjson, and
# must refuse one whose yyjson.h is of another release.
#
# Usage: run.sh SOURCE_DIR WORK_DIR YYJSON_INCLUDE_DIR YYJSON_LIBRARY
# Honours CMAKE, CMAKE_GENERATOR, CC and CXX.
set -eu

[ $# -eq 4 ] || { echo "usage: $0 SOURCE_DIR WORK_DIR YYJSON_INCLUDE_DIR YYJSON_LIBRARY" >&2; exit 2; }
src=$1 work=$2 include=$3 library=$4
cmake=${CMAKE:-cmake}

fail() { echo "yyjson-package: $*" >&2; exit 1; }

# package DIR VERSION: a versionless package whose yyjson.h says VERSION.
package() {
  mkdir -p "$1/include" "$1/lib/cmake/yyjson"
  sed "s/^#define YYJSON_VERSION_STRING .*/#define YYJSON_VERSION_STRING \"$2\"/" \
    "$include/yyjson.h" >"$1/include/yyjson.h"
  cat >"$1/lib/cmake/yyjson/yyjson-config.cmake" <<CONFIG
add_library(yyjson::yyjson SHARED IMPORTED)
set_target_properties(yyjson::yyjson PROPERTIES IMPORTED_LOCATION "$library"
  INTERFACE_INCLUDE_DIRECTORIES "\${CMAKE_CURRENT_LIST_DIR}/../../../include")
CONFIG
}
configure() { # BUILD_DIR PACKAGE_DIR
  "$cmake" -S "$src" -B "$1" -DPBK_BUILD_TESTS=OFF -DPBK_BUILD_JAVA=OFF \
    "-Dyyjson_DIR=$2/lib/cmake/yyjson" >"$1.log" 2>&1
}

rm -rf "$work"
mkdir -p "$work"
package "$work/pkg-0.12" 0.12.7
configure "$work/build-0.12" "$work/pkg-0.12" || { cat "$work/build-0.12.log" >&2; fail "a versionless 0.12 package was refused"; }
used=$(sed -n 's/^yyjson_DIR:[A-Z]*=//p' "$work/build-0.12/CMakeCache.txt")
[ "$used" = "$work/pkg-0.12/lib/cmake/yyjson" ] || fail "the configure took the yyjson package in '$used' instead"

package "$work/pkg-0.11" 0.11.1
if configure "$work/build-0.11" "$work/pkg-0.11"; then
  fail "a versionless package whose yyjson.h says 0.11.1 was taken"
fi
grep -q 'is not of 0.12' "$work/build-0.11.log" || { cat "$work/build-0.11.log" >&2; fail "refused for another reason"; }
echo "yyjson-package: a versionless yyjson package is taken when its header says 0.12"
