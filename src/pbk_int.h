/*
 * pbk_int.h - every private header at once, for the sources that have not
 * yet named the modules they use. Nothing declared here is exported.
 */
#ifndef PBK_INT_H
#define PBK_INT_H

#include "common.h"
#include "context.h"
#include "journal.h"
#include "json_writer.h"
#include "load.h"
#include "rate_sleep.h"
#include "session.h"
#include "session_reconcile.h"
#include "session_record.h"
#include "shuffle.h"
#include "snapshot.h"
#include "track.h"
#include "track_list.h"
#include "typed_load.h"
#include "up_next.h"
#include "url_index.h"
#include "utf8.h"

#endif /* PBK_INT_H */
