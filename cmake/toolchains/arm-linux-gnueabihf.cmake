# 32-bit ARM hard-float (the word size of Android's armeabi-v7a: 32-bit size_t
# and long) with Debian's cross compiler, run under qemu-user.
set(PBK_CROSS_TRIPLET arm-linux-gnueabihf)
set(PBK_CROSS_CPU armv7l)
set(PBK_CROSS_QEMU qemu-arm)
set(PBK_DEB_ARCH armhf)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
