/*
 * store_recover.h - what an open does with the file it has locked: reads
 * it (store_scan.h), and then takes one of two paths, as a pager opens a
 * database or creates one:
 *  - a recovered store: the latest recorded state restored into the
 *    context, a torn tail cut off, corruption kept aside and cut off;
 *  - a new store: the context's state written as the first snapshot, over
 *    a torn creation, or over a damaged file kept aside first.
 * And where the path's file holds no state but path + ".tmp" holds a whole
 * store (what a checkpoint's name exchange leaves when a power cut loses
 * the new file's data), the store is recovered from ".tmp".
 *
 * Nothing is thrown away: a file is cut, overwritten or replaced only when
 * it provably holds no record a returned call depended on (a torn creation,
 * a torn tail); anything else damaged is first copied byte for byte to
 * path + ".corrupt", and the copy and its name synced.
 */
#ifndef PBK_STORE_RECOVER_H
#define PBK_STORE_RECOVER_H

#include "common.h"
#include "pbk_store.h"
#include "session/session_restore.h"

/* Recovers or starts the store s, whose file is open and locked at s->fd,
 * with src as the host's library. NULL on success: the context rebuilt
 * (or, for a new store, as it was), the store's figures set, and *report
 * and *resume_time filled. Else the fault's message, "" for a failed call
 * with errno set (ENOMEM when out of memory), the context unchanged. */
PBK_INTERNAL const char* store_recover(pbk_store* s, const library_source_t& src,
                                       pbk_store_report* report, double* resume_time) noexcept;

#endif /* PBK_STORE_RECOVER_H */
