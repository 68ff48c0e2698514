/*
 * session_read.h - reading a session text into its record and checking it,
 * before anything is rebuilt.
 */
#ifndef PBK_SESSION_READ_H
#define PBK_SESSION_READ_H

#include <stddef.h>
#include <stdint.h>

#include "common.h"
#include "session_record.h"

/* How a read of the record or the library ended: NULL, or the message. */
using fault_t = const char*;

/* Reads w (<= 11) digits at s into *v; false at a character that is no
 * digit or a value of more than 64 bits. */
PBK_INTERNAL bool read_digits(const char* s, size_t w, uint64_t* v) noexcept;

/* Reads and checks the whole session text into rec. On a fault rec holds
 * what was read before it, which its destructor frees. */
PBK_INTERNAL fault_t read_session(const char* text, session_record_t* rec) noexcept;

#endif /* PBK_SESSION_READ_H */
