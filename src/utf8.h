/*
 * utf8.h - the UTF-8 check of texts that reach the library without
 * passing yyjson's reader.
 */
#ifndef PBK_UTF8_H
#define PBK_UTF8_H

#include <stddef.h>

#include "common.h"

/* Whether s[0 .. n-1] is well-formed UTF-8 (The Unicode Standard, Table
 * 3-7): the bytes that yyjson's reader accepts inside a string, where it
 * also takes '"', '\\' and the control characters only escaped. U+0000 is
 * valid. Reads only the n bytes, 16 at a time (8 in a shorter text) up to
 * each byte of 0x80 or above. */
PBK_INTERNAL bool utf8_valid(const char* s, size_t n) noexcept;

#endif /* PBK_UTF8_H */
