# Shared part of the Debian cross toolchains. The including file sets
#   PBK_CROSS_TRIPLET   GNU triplet of Debian's cross compiler (aarch64-linux-gnu)
#   PBK_CROSS_CPU       CMAKE_SYSTEM_PROCESSOR (aarch64, armv7l)
#   PBK_CROSS_QEMU      qemu-user binary that runs the target's programs
#   PBK_DEB_ARCH        Debian architecture (arm64, armhf), which selects the
#                       yyjson prefix that scripts/install-deps fills
#
# The target's C library lives in /usr/<triplet> (Debian's libc6-dev-*-cross),
# which is also the prefix qemu-user resolves the target's loader and shared
# libraries under, so test executables, gtest_discover_tests and CTest all run
# through the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${PBK_CROSS_CPU})
set(CMAKE_C_COMPILER ${PBK_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PBK_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${PBK_CROSS_TRIPLET})

set(PBK_CROSS_SYSROOT /usr/${PBK_CROSS_TRIPLET})
get_filename_component(PBK_CROSS_TOP "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
# The yyjson prefix is a root of its own, so its absolute path is searched as is.
set(CMAKE_FIND_ROOT_PATH ${PBK_CROSS_SYSROOT} "${PBK_CROSS_TOP}/.deps/${PBK_DEB_ARCH}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(PBK_QEMU NAMES ${PBK_CROSS_QEMU} ${PBK_CROSS_QEMU}-static NO_CMAKE_FIND_ROOT_PATH)
if(NOT PBK_QEMU)
  message(FATAL_ERROR "${PBK_CROSS_QEMU} not found (Debian package qemu-user)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${PBK_QEMU};-L;${PBK_CROSS_SYSROOT}")
