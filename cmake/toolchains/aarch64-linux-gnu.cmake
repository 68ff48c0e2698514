# 64-bit ARM (Android's arm64-v8a) with Debian's cross compiler, run under qemu-user.
set(PBK_CROSS_TRIPLET aarch64-linux-gnu)
set(PBK_CROSS_CPU aarch64)
set(PBK_CROSS_QEMU qemu-aarch64)
set(PBK_DEB_ARCH arm64)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
