/*
 * json_keys.h - the member names of every JSON text the library reads or
 * writes, each spelled once: the track object, the state snapshot, the
 * extension's texts, the session text and the resume record. The writers
 * build their member openings from these at compile time (json_member in
 * json_writer.h) and the readers match keys against them, so a name cannot
 * differ between the text written and the text read back.
 *
 * A name is plain ASCII that needs no escape in JSON. Names belong to the
 * texts' format: renaming one breaks every stored resume record and
 * session and every reader of the snapshot.
 */
#ifndef PBK_JSON_KEYS_H
#define PBK_JSON_KEYS_H

#include <stddef.h>

/* The length of a name, a constant expression (a case label, a memcmp
 * length). */
template <size_t N>
constexpr size_t key_len(const char (&)[N]) noexcept {
  return N - 1;
}

/* ---- the track object: tracks arrays, the adds, the snapshot's tracks ---- */

inline constexpr char PBK_KEY_STREAM_URL[] = "streamURL";
inline constexpr char PBK_KEY_ID[] = "id"; /* read only: the stream URL's fallback */
inline constexpr char PBK_KEY_TITLE[] = "title";
inline constexpr char PBK_KEY_ARTIST[] = "artist";
inline constexpr char PBK_KEY_ARTWORK_URL[] = "artworkURL";
inline constexpr char PBK_KEY_DURATION[] = "duration";

/* ---- the settings: in the state snapshot and in the resume record ---- */

inline constexpr char PBK_KEY_REPEAT_MODE[] = "repeatMode";
inline constexpr char PBK_KEY_IS_SHUFFLED[] = "isShuffled";
inline constexpr char PBK_KEY_PLAYBACK_RATE[] = "playbackRate";

/* ---- the state snapshot ---- */

inline constexpr char PBK_KEY_CURRENT_INDEX[] = "currentIndex";
inline constexpr char PBK_KEY_QUEUE_COUNT[] = "queueCount";
inline constexpr char PBK_KEY_UP_NEXT_COUNT[] = "upNextCount";
inline constexpr char PBK_KEY_SLEEP_MODE[] = "sleepMode";
inline constexpr char PBK_KEY_HAS_NEXT[] = "hasNext";
inline constexpr char PBK_KEY_HAS_PREVIOUS[] = "hasPrevious";
inline constexpr char PBK_KEY_CURRENT_TRACK[] = "currentTrack";
inline constexpr char PBK_KEY_QUEUE[] = "queue";

/* ---- the extension's texts: the status, the queue window, the journal ---- */

inline constexpr char PBK_KEY_ENTRY_ID[] = "entryId";
inline constexpr char PBK_KEY_REVISION[] = "revision";
inline constexpr char PBK_KEY_LIBRARY_COUNT[] = "libraryCount";
inline constexpr char PBK_KEY_OP[] = "op";
inline constexpr char PBK_KEY_AT[] = "at";
inline constexpr char PBK_KEY_COUNT[] = "count";
inline constexpr char PBK_KEY_FROM[] = "from";
inline constexpr char PBK_KEY_TO[] = "to";

/* ---- the session text (with the settings' names above) ---- */

inline constexpr char PBK_KEY_FORMAT[] = "format";
inline constexpr char PBK_KEY_VERSION[] = "version";
inline constexpr char PBK_KEY_LIBRARY[] = "library";
inline constexpr char PBK_KEY_HASHES[] = "hashes";
inline constexpr char PBK_KEY_AHEAD[] = "ahead";
inline constexpr char PBK_KEY_AHEAD_RANKS[] = "aheadRanks";
inline constexpr char PBK_KEY_ADDED_RANKS[] = "addedRanks";
inline constexpr char PBK_KEY_ADDED[] = "added";
inline constexpr char PBK_KEY_OWN[] = "own";
inline constexpr char PBK_KEY_ORDER[] = "order";
inline constexpr char PBK_KEY_DIGITS[] = "digits";
inline constexpr char PBK_KEY_CURRENT[] = "current";
inline constexpr char PBK_KEY_TIME[] = "time";
inline constexpr char PBK_KEY_SLEEP_DEADLINE[] = "sleepDeadline";

/* ---- the resume record ---- */

inline constexpr char PBK_KEY_LAST_TRACK_URL[] = "lastTrackURL";
inline constexpr char PBK_KEY_LAST_TRACK_TIME[] = "lastTrackTime";

#endif /* PBK_JSON_KEYS_H */
