/*
 * peer_snapshot.cpp - the peer's state snapshot, the text of pbk_state_json.
 */
#include <rapidjson/stringbuffer.h>
#include <stddef.h>

#include "peer.h"
#include "peer_json.h"

// Writes the queue as one JSON object in a single pass; member order matters because the check
// compares whole texts byte for byte.
rapidjson::StringBuffer peer_queue::state_json() const {
  rapidjson::StringBuffer out;
  peer_json::json_writer w(out);
  bool current = has_current();
  // With 5 entries and current_ 2 this gives 2; without a current track, the guard avoids a
  // meaningless unsigned subtraction.
  size_t up_next = current ? play_.size() - static_cast<size_t>(current_) - 1 : 0;
  bool all = repeat_ == 1;
  w.StartObject();
  w.Key("currentIndex");
  w.Int(current_);
  w.Key("queueCount");
  w.Uint64(play_.size());
  w.Key("upNextCount");
  w.Uint64(up_next);
  peer_json::write_settings(&w, repeat_, shuffled_, rate_);
  w.Key("sleepMode");
  w.Int(0); /* the peer has no sleep timer: never armed */
  w.Key("hasNext");
  // Repeat all makes this true even at the last track; repeat one does not.
  w.Bool(current && (up_next != 0 || all));
  w.Key("hasPrevious");
  w.Bool(current && (current_ != 0 || all));
  w.Key("currentTrack");
  if (current)
    peer_json::write_track(&w, current_track());
  else
    w.Null();
  w.Key("queue");
  w.StartArray();
  // Follows play order, so tracks held only in added_ appear too.
  for (size_t ref : play_) peer_json::write_track(&w, track_at(ref));
  w.EndArray();
  w.EndObject();
  return out;
}
