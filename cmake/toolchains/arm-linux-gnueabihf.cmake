# 32-bit ARM hard-float (the word size of Android's armeabi-v7a: 32-bit size_t
# and long) with Debian's cross compiler, run under qemu-user.
set(PBK_CROSS_TRIPLET arm-linux-gnueabihf)
set(PBK_CROSS_CPU armv7l)
set(PBK_CROSS_QEMU qemu-arm)
set(PBK_DEB_ARCH armhf)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
# GCC notes that passing some std::vector types changed ABI in GCC 7.1; the
# whole build uses one compiler, so the note is only noise.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
