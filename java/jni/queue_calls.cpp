// The natives of the queue's own calls: its life, the library's identity, loading tracks
// (as JSON and packed), moving through the play order, the modes, the up-next edits, the
// rate, the sleep timer, the state snapshot, and the range edits with the lookahead. Each forwards to the C function it is
// named after; the contracts they keep are in glue.h.
#include <stdint.h>

#include "glue.h"
#include "packed_tracks.h"

namespace pbk_jni {

namespace {

jlong n_create(JNIEnv* env, jclass) {
  pbk_ctx* ctx = pbk_create();
  if (!ctx) throw_oom(env);
  return as_handle(ctx);
}

void n_destroy(JNIEnv*, jclass, jlong ctx) { pbk_destroy(as_ctx(ctx)); }

jbyteArray n_version(JNIEnv* env, jclass) { return new_bytes(env, pbk_version()); }

jint n_abi_version(JNIEnv*, jclass) { return pbk_abi_version(); }

jint n_selftest(JNIEnv*, jclass) { return pbk_selftest(); }

void n_set_tracks_json(JNIEnv* env, jobject, jlong ctx, jbyteArray json, jint start, jlong seed) {
  utf8_arg text(env, json);
  if (!text.get()) return;
  // The seed's 64 bits go through unchanged: negative Java values are the high half.
  // Every rejected load writes its message.
  if (pbk_set_tracks_json(as_ctx(ctx), text.get(), start, static_cast<uint64_t>(seed)) != 0)
    throw_rejected(env, pbk_last_error());
}

// A rejected load throws with the library's message, read once the arrays are released.
void n_set_tracks(JNIEnv* env, jobject, jlong ctx, jbyteArray texts, jintArray offsets,
                  jdoubleArray durations, jint start, jlong seed) {
  int rc;
  {
    packed_tracks p(env, texts, offsets, durations);
    // The seed's 64 bits go through unchanged, as for the JSON load.
    rc = p.ok() ? pbk_set_tracks(as_ctx(ctx), p.tracks(), p.count(), start,
                                 static_cast<uint64_t>(seed))
                : -2;
  }
  if (rc == -2) {
    packed_tracks::throw_failure(env);
  } else if (rc != PBK_OK) {
    throw_rejected(env, pbk_last_error());
  }
}

jint n_next(JNIEnv*, jobject, jlong ctx) { return pbk_next(as_ctx(ctx)); }

jint n_on_track_ended(JNIEnv*, jobject, jlong ctx) { return pbk_on_track_ended(as_ctx(ctx)); }

jint n_previous(JNIEnv*, jobject, jlong ctx, jdouble current_time_sec) {
  return pbk_previous(as_ctx(ctx), current_time_sec);
}

void n_jump(JNIEnv* env, jobject, jlong ctx, jint index) {
  // Every rejected jump writes "jump index out of range".
  if (pbk_jump(as_ctx(ctx), index) != 0) throw_rejected(env, pbk_last_error());
}

// With a live context and a mode of 0..2 (all that RepeatMode can pass) neither call
// is rejected; RepeatMode.fromCode refuses any other answer.
jint n_set_repeat(JNIEnv*, jobject, jlong ctx, jint mode) {
  return pbk_set_repeat(as_ctx(ctx), mode);
}

jint n_cycle_repeat(JNIEnv*, jobject, jlong ctx) { return pbk_cycle_repeat(as_ctx(ctx)); }

void n_set_shuffle(JNIEnv* env, jobject, jlong ctx, jboolean enabled, jlong seed) {
  // On a live context (the only kind the Java side passes) the one failure is
  // running out of memory while switching off.
  if (pbk_set_shuffle(as_ctx(ctx), enabled ? 1 : 0, static_cast<uint64_t>(seed)) != 0)
    throw_oom(env);
}

// Shuffle with Media3's meaning: the switch only when the mode changes. Answers whether
// it switched; the one failure is pbk_set_shuffle's.
jboolean n_set_shuffle_mode_enabled(JNIEnv* env, jobject self, jlong ctx, jboolean enabled,
                                    jlong seed) {
  pbk_status_view s;
  pbk_status(as_ctx(ctx), &s);
  if ((s.is_shuffled != 0) == (enabled != JNI_FALSE)) return JNI_FALSE;
  n_set_shuffle(env, self, ctx, enabled, seed);
  return JNI_TRUE;
}

// Both adds write their message on every rejection and clear it on success.
jint add_track_json(JNIEnv* env, jlong ctx, jbyteArray json, int (*add)(pbk_ctx*, const char*)) {
  utf8_arg text(env, json);
  if (!text.get()) return -1;
  int rc = add(as_ctx(ctx), text.get());
  if (rc < 0) throw_rejected(env, pbk_last_error());
  return rc;
}

jint n_play_next_json(JNIEnv* env, jobject, jlong ctx, jbyteArray json) {
  return add_track_json(env, ctx, json, pbk_play_next_json);
}

jint n_add_to_queue_json(JNIEnv* env, jobject, jlong ctx, jbyteArray json) {
  return add_track_json(env, ctx, json, pbk_add_to_queue_json);
}

// 0 added, 1 added and made current; a rejection throws.
jint n_add_track(JNIEnv* env, jobject, jlong ctx, jbyteArray texts, jintArray offsets,
                 jdoubleArray durations, jboolean at_end) {
  int rc;
  {
    packed_tracks p(env, texts, offsets, durations);
    if (!p.ok() || p.count() != 1) {
      rc = -2;
    } else {
      rc = at_end ? pbk_add_to_queue_track(as_ctx(ctx), p.tracks())
                  : pbk_play_next_track(as_ctx(ctx), p.tracks());
    }
  }
  if (rc == -2) {
    packed_tracks::throw_failure(env);
  } else if (rc < 0) {
    throw_rejected(env, pbk_last_error());
  }
  return rc;
}

// The edits write no message: a stale one must not be read, so the texts are ours.
void n_remove_up_next(JNIEnv* env, jobject, jlong ctx, jint offset) {
  if (pbk_remove_up_next(as_ctx(ctx), offset) != 0)
    throw_illegal_argument(env, "no up-next track at that offset");
}

void n_move_up_next(JNIEnv* env, jobject, jlong ctx, jint from, jint to) {
  if (pbk_move_up_next(as_ctx(ctx), from, to) != 0)
    throw_illegal_argument(env, "up-next offset out of range");
}

void n_clear_up_next(JNIEnv*, jobject, jlong ctx) { pbk_clear_up_next(as_ctx(ctx)); }

// The range edits write their message on every rejection: a position out of range
// becomes IndexOutOfBoundsException (throw_rejected). Inserting answers 0, or 1 when
// the first inserted track was made current.
jint n_insert_tracks_json(JNIEnv* env, jobject, jlong ctx, jint at, jbyteArray json) {
  utf8_arg text(env, json);
  if (!text.get()) return -1;
  int rc = pbk_insert_tracks_json(as_ctx(ctx), at, text.get());
  if (rc < 0) throw_rejected(env, pbk_last_error());
  return rc;
}

jint n_insert_tracks(JNIEnv* env, jobject, jlong ctx, jint at, jbyteArray texts,
                     jintArray offsets, jdoubleArray durations) {
  int rc;
  {
    packed_tracks p(env, texts, offsets, durations);
    rc = p.ok() ? pbk_insert_tracks(as_ctx(ctx), at, p.tracks(), p.count()) : -2;
  }
  if (rc == -2) {
    packed_tracks::throw_failure(env);
  } else if (rc < 0) {
    throw_rejected(env, pbk_last_error());
  }
  return rc;
}

// PBK_OK, PBK_CURRENT_REPLACED or PBK_CURRENT_ENDED; a rejection throws.
jint n_remove_range(JNIEnv* env, jobject, jlong ctx, jint from, jint count) {
  int rc = pbk_remove_range(as_ctx(ctx), from, count);
  if (rc < 0) throw_rejected(env, pbk_last_error());
  return rc;
}

void n_move_range(JNIEnv* env, jobject, jlong ctx, jint from, jint count, jint to) {
  if (pbk_move_range(as_ctx(ctx), from, count, to) != PBK_OK)
    throw_rejected(env, pbk_last_error());
}

// Fills out (not null) with up to its length of positions; returns how many. The
// library allocates nothing and writes no message, so the array is written in place.
jint n_peek_ahead(JNIEnv* env, jobject, jlong ctx, jintArray out) {
  const jsize max = env->GetArrayLength(out);
  if (max == 0) return pbk_peek_ahead(as_ctx(ctx), nullptr, 0);
  void* positions = env->GetPrimitiveArrayCritical(out, nullptr);
  if (!positions) {
    throw_oom(env);
    return 0;
  }
  static_assert(sizeof(jint) == sizeof(int32_t), "a position is a jint");
  const int32_t n = pbk_peek_ahead(as_ctx(ctx), static_cast<int32_t*>(positions), max);
  env->ReleasePrimitiveArrayCritical(out, positions, 0);
  return n;  // a live context, a max of 0 or more: never rejected
}

jfloat n_set_rate(JNIEnv*, jobject, jlong ctx, jfloat rate) {
  return pbk_set_rate(as_ctx(ctx), rate);
}

void n_set_sleep_timer(JNIEnv* env, jobject, jlong ctx, jint mode, jlong duration_sec,
                       jlong now_epoch) {
  // SleepMode passes only 0..2, so the one rejection left is a timed sleep whose
  // duration is not positive; the library writes no message for it.
  if (pbk_set_sleep_timer(as_ctx(ctx), mode, duration_sec, now_epoch) != 0)
    throw_illegal_argument(env, "a timed sleep needs a duration above 0");
}

jlong n_check_sleep_timer(JNIEnv*, jobject, jlong ctx, jlong now_epoch) {
  return pbk_check_sleep_timer(as_ctx(ctx), now_epoch);
}

jbyteArray n_state_json(JNIEnv* env, jobject, jlong ctx) {
  return take_text(env, pbk_state_json(as_ctx(ctx)));
}

const JNINativeMethod k_methods[] = {
    PBK_NATIVE("nCreate", "()J", n_create),
    PBK_NATIVE("nDestroy", "(J)V", n_destroy),
    PBK_NATIVE("nVersion", "()[B", n_version),
    PBK_NATIVE("nAbiVersion", "()I", n_abi_version),
    PBK_NATIVE("nSelftest", "()I", n_selftest),
    PBK_NATIVE("nSetTracksJson", "(J[BIJ)V", n_set_tracks_json),
    PBK_NATIVE("nSetTracks", "(J[B[I[DIJ)V", n_set_tracks),
    PBK_NATIVE("nNext", "(J)I", n_next),
    PBK_NATIVE("nOnTrackEnded", "(J)I", n_on_track_ended),
    PBK_NATIVE("nPrevious", "(JD)I", n_previous),
    PBK_NATIVE("nJump", "(JI)V", n_jump),
    PBK_NATIVE("nSetRepeat", "(JI)I", n_set_repeat),
    PBK_NATIVE("nCycleRepeat", "(J)I", n_cycle_repeat),
    PBK_NATIVE("nSetShuffle", "(JZJ)V", n_set_shuffle),
    PBK_NATIVE("nSetShuffleModeEnabled", "(JZJ)Z", n_set_shuffle_mode_enabled),
    PBK_NATIVE("nPlayNextJson", "(J[B)I", n_play_next_json),
    PBK_NATIVE("nAddToQueueJson", "(J[B)I", n_add_to_queue_json),
    PBK_NATIVE("nAddTrack", "(J[B[I[DZ)I", n_add_track),
    PBK_NATIVE("nRemoveUpNext", "(JI)V", n_remove_up_next),
    PBK_NATIVE("nMoveUpNext", "(JII)V", n_move_up_next),
    PBK_NATIVE("nClearUpNext", "(J)V", n_clear_up_next),
    PBK_NATIVE("nSetRate", "(JF)F", n_set_rate),
    PBK_NATIVE("nSetSleepTimer", "(JIJJ)V", n_set_sleep_timer),
    PBK_NATIVE("nCheckSleepTimer", "(JJ)J", n_check_sleep_timer),
    PBK_NATIVE("nStateJson", "(J)[B", n_state_json),
    PBK_NATIVE("nInsertTracksJson", "(JI[B)I", n_insert_tracks_json),
    PBK_NATIVE("nInsertTracks", "(JI[B[I[D)I", n_insert_tracks),
    PBK_NATIVE("nRemoveRange", "(JII)I", n_remove_range),
    PBK_NATIVE("nMoveRange", "(JIII)V", n_move_range),
    PBK_NATIVE("nPeekAhead", "(J[I)I", n_peek_ahead),
};

}  // namespace

native_table queue_natives() { return table_of(k_methods); }

}  // namespace pbk_jni
