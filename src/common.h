/*
 * common.h - what every module of the library shares: the mark of the
 * functions its source files share, and the fixed messages it writes.
 *
 * A helper that fails leaves its records as they were (apart from a
 * possibly larger capacity); helpers never write the last-error message,
 * their callers decide.
 */
#ifndef PBK_COMMON_H
#define PBK_COMMON_H

/* Marks a function shared between the library's source files: hidden from
 * the shared object's symbol table, visible to the internal tests. */
#define PBK_INTERNAL __attribute__((visibility("hidden")))

/* The repeat and sleep modes, the outcome and result codes are pbk.h's. */

/* The fixed messages the library writes. */
#define PBK_ERR_NULL_ARG "null arg"
#define PBK_ERR_NO_MEMORY "out of memory"
#define PBK_ERR_TRACKS_JSON "invalid tracks json"
#define PBK_ERR_TRACKS_NOT_ARRAY "tracks json must be array"
#define PBK_ERR_TRACK_JSON "invalid track json"
#define PBK_ERR_MISSING_URL "missing streamURL"
#define PBK_ERR_JUMP_RANGE "jump index out of range"
#define PBK_ERR_INVALID_UTF8 "invalid utf-8"
#define PBK_ERR_TEXT_TOO_LONG "track text too long"
#define PBK_ERR_INSERT_RANGE "insert position out of range"
#define PBK_ERR_POSITION_RANGE "position out of range"

#endif /* PBK_COMMON_H */
