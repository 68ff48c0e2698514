// The natives that save the queue and bring it back: the resume record (the current
// track, its position and the settings) and the whole session (the play order as it
// stands), each exported as JSON and restored against the host's library.
#include "glue.h"
#include "packed_tracks.h"

namespace pbk_jni {

namespace {

jbyteArray n_export_resume_json(JNIEnv* env, jobject, jlong ctx, jdouble current_time_sec) {
  return take_text(env, pbk_export_resume_json(as_ctx(ctx), current_time_sec));
}

// 0 restored, with the resume time in resume_time[0]; 1 nothing to resume. The
// extension's form of the restore says why it failed, so that a restore that ran
// out of memory is never taken for a bad record (which an app may delete).
jint n_restore_resume_json(JNIEnv* env, jobject, jlong ctx, jbyteArray record_json,
                           jbyteArray library_json, jdoubleArray resume_time) {
  utf8_arg record(env, record_json);
  if (!record.get()) return -1;
  utf8_arg library(env, library_json);
  if (!library.get()) return -1;
  double at = 0;
  int failure = PBK_RESTORE_FAILURE_NONE;
  int rc = pbk_restore_resume_json_err(as_ctx(ctx), record.get(), library.get(), &at, &failure);
  if (rc < 0) {
    // One message for both texts, as it has always been; the class tells the library
    // text's fault (keep the record) from the record's own.
    if (failure == PBK_RESTORE_FAILURE_OUT_OF_MEMORY) {
      throw_oom(env);
    } else if (failure == PBK_RESTORE_FAILURE_BAD_TRACKS) {
      throw_invalid_tracks(env, "invalid resume record or tracks json");
    } else {
      throw_illegal_argument(env, "invalid resume record or tracks json");
    }
    return rc;
  }
  if (rc == 0) env->SetDoubleArrayRegion(resume_time, 0, 1, &at);
  return rc;
}

jbyteArray n_export_session_json(JNIEnv* env, jobject, jlong ctx, jdouble current_time_sec) {
  return take_text(env, pbk_export_session_json(as_ctx(ctx), current_time_sec));
}

// The answer of a session restore that returned rc: a rejection throws with the library's
// message (every rejected restore writes one), success writes the restore's report into
// report (four ints, the pbk_session_report fields in their order, which SessionAnswer.java
// reads) and the resume position into resume_time[0].
void session_restored(JNIEnv* env, jlong ctx, int rc, double at, jintArray report,
                      jdoubleArray resume_time) {
  if (rc < 0) {
    throw_rejected(env, pbk_last_error());
    return;
  }
  pbk_session_report r;
  if (pbk_last_session_report(as_ctx(ctx), &r) != PBK_OK) {
    // A restore that succeeded always leaves its report; the library broke its contract.
    throw_illegal_state(env, "no report of the session restore");
    return;
  }
  static_assert(sizeof(pbk_session_report) == 4 * sizeof(jint), "a report is four ints");
  env->SetIntArrayRegion(report, 0, 4, reinterpret_cast<const jint*>(&r));
  env->SetDoubleArrayRegion(resume_time, 0, 1, &at);
}

void n_restore_session_json(JNIEnv* env, jobject, jlong ctx, jbyteArray session_json,
                            jbyteArray library_json, jintArray report, jdoubleArray resume_time) {
  utf8_arg session(env, session_json);
  if (!session.get()) return;
  utf8_arg library(env, library_json);
  if (!library.get()) return;
  double at = 0;
  int rc = pbk_restore_session_json(as_ctx(ctx), session.get(), library.get(), &at);
  session_restored(env, ctx, rc, at, report, resume_time);
}

// The library as tracks packed by PackedTracks.java, as for nSetTracks; the answer is
// made once the arrays are released.
void n_restore_session(JNIEnv* env, jobject, jlong ctx, jbyteArray session_json, jbyteArray texts,
                       jintArray offsets, jdoubleArray durations, jintArray report,
                       jdoubleArray resume_time) {
  utf8_arg session(env, session_json);
  if (!session.get()) return;
  double at = 0;
  int rc;
  {
    packed_tracks p(env, texts, offsets, durations);
    rc = p.ok() ? pbk_restore_session(as_ctx(ctx), session.get(), p.tracks(), p.count(), &at) : -2;
  }
  if (rc == -2) {
    packed_tracks::throw_failure(env);
    return;
  }
  session_restored(env, ctx, rc, at, report, resume_time);
}

const JNINativeMethod k_methods[] = {
    PBK_NATIVE("nExportResumeJson", "(JD)[B", n_export_resume_json),
    PBK_NATIVE("nRestoreResumeJson", "(J[B[B[D)I", n_restore_resume_json),
    PBK_NATIVE("nExportSessionJson", "(JD)[B", n_export_session_json),
    PBK_NATIVE("nRestoreSessionJson", "(J[B[B[I[D)V", n_restore_session_json),
    PBK_NATIVE("nRestoreSession", "(J[B[B[I[D[I[D)V", n_restore_session),
};

}  // namespace

native_table session_natives() { return table_of(k_methods); }

}  // namespace pbk_jni
