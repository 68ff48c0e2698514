// Reading the state snapshot back and printing it: the helpers of print.h
// and the commands that only print (state, now, list).
#include "print.h"

#include <yyjson.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "commands.h"
#include "failure.h"
#include "session.h"

namespace pbk_cli {
namespace {

// Values and strings that yyjson hands out point into their document, so the doc_ptr has to
// outlive each use of them; text kept longer is copied, as str_member does.
struct doc_free {
  void operator()(yyjson_doc* d) const { yyjson_doc_free(d); }
};
using doc_ptr = std::unique_ptr<yyjson_doc, doc_free>;

// The state snapshot parsed; NULL when the library or the parse ran out of memory.
doc_ptr snapshot(pbk_ctx* ctx) {
  // The library's text is freed on return. Read with flags 0, yyjson works on its own copy of the
  // input, so the document doesn't depend on it.
  lib_text text(pbk_state_json(ctx));
  if (!text) return nullptr;
  return doc_ptr(yyjson_read(text.get(), std::strlen(text.get()), 0));
}

// yyjson answers NULL for a missing key or a value that isn't a string, and accepts a NULL object.
// Both become "", since a std::string must not be built from NULL.
std::string str_member(yyjson_val* obj, const char* key) {
  const char* s = yyjson_get_str(yyjson_obj_get(obj, key));
  return s ? s : "";
}

// "TITLE - ARTIST" of a snapshot track object; the stream URL stands in for
// an empty title.
std::string describe(yyjson_val* track) {
  // Title "Zero" and artist "Ann" give "Zero - Ann"; an empty title with URL "u2" and no artist
  // gives just "u2".
  std::string title = str_member(track, "title");
  if (title.empty()) title = str_member(track, "streamURL");
  std::string artist = str_member(track, "artist");
  return artist.empty() ? title : title + " - " + artist;
}

}  // namespace

void print_json(std::ostream& out, bool pretty, const char* text) {
  if (pretty) {
    doc_ptr doc(yyjson_read(text, std::strlen(text), 0));
    char* indented =
        doc ? yyjson_write(doc.get(), YYJSON_WRITE_PRETTY_TWO_SPACES, nullptr) : nullptr;
    if (indented) {
      out << indented << '\n';
      // yyjson_write without an allocator takes its buffer from malloc, so it goes back through
      // free, not pbk_free.
      std::free(indented);
      return;
    }
  }
  out << text << '\n';
}

std::string now_suffix(pbk_ctx* ctx) {
  doc_ptr doc = snapshot(ctx);
  if (!doc) return " -> (no state)";
  yyjson_val* root = yyjson_doc_get_root(doc.get());
  yyjson_val* track = yyjson_obj_get(root, "currentTrack");
  // A null currentTrack and an absent one both fail this test, so the index is read only when
  // there is a track to go with it.
  if (!yyjson_is_obj(track)) return " -> nothing current";
  long long idx = yyjson_get_sint(yyjson_obj_get(root, "currentIndex"));
  return " -> #" + std::to_string(idx) + " " + describe(track);
}

std::string restore_found(int result, const pbk_session_report* r) {
  // The exact result is settled before the report is looked at, so NULL is fine here; below this
  // point r is dereferenced.
  if (result == PBK_SESSION_EXACT) return "exact";
  if (r == nullptr) return "reconciled, no report";
  const char* current = r->current_kept ? "kept" : "dropped";
  // A negative count means there is no count to print. With 1 dropped, 1 added and the track kept,
  // the other branch gives "reconciled: 1 dropped, 1 added, current kept".
  if (r->dropped < 0 || r->added < 0)
    return std::string("reconciled with the library order, current ") + current;
  return "reconciled: " + std::to_string(r->dropped) + " dropped, " + std::to_string(r->added) +
         " added, current " + current;
}

// Zero takes the plural, as in "0 records"; the noun must be one that only needs an s.
std::string counted(std::uint64_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string current_url(const pbk_ctx* ctx) {
  pbk_track_view v;
  if (pbk_track_at(ctx, pbk_current_index(ctx), &v) != PBK_OK) return "";
  // The copy is made by length, without relying on a terminator, and stays valid after the view
  // does not.
  return std::string(v.stream_url, v.stream_url_len);
}

std::uint64_t queue_count(pbk_ctx* ctx) {
  doc_ptr doc = snapshot(ctx);
  // A missing member also reads as 0, so 0 alone doesn't prove that the queue is empty.
  return doc ? yyjson_get_uint(yyjson_obj_get(yyjson_doc_get_root(doc.get()), "queueCount")) : 0;
}

void cmd_state(session& s, const args_t&, const std::string&) {
  lib_text text(pbk_state_json(s.ctx));
  if (!text) throw failure{"no state (out of memory)"};
  print_json(s.out, s.opts.pretty, text.get());
}

void cmd_now(session& s, const args_t&, const std::string&) {
  doc_ptr doc = snapshot(s.ctx);
  if (!doc) throw failure{"no state (out of memory)"};
  yyjson_val* root = yyjson_doc_get_root(doc.get());
  yyjson_val* track = yyjson_obj_get(root, "currentTrack");
  if (!yyjson_is_obj(track)) {
    s.out << "now: nothing current\n";
    return;
  }
  // A missing or non-numeric duration reads as 0 and prints as "no duration", like a zero or
  // negative one.
  double dur = yyjson_get_num(yyjson_obj_get(track, "duration"));
  const char* art = yyjson_get_str(yyjson_obj_get(track, "artworkURL"));
  s.out << "now: #" << yyjson_get_sint(yyjson_obj_get(root, "currentIndex")) << " of "
        << yyjson_get_uint(yyjson_obj_get(root, "queueCount")) << ": " << describe(track) << " ["
        << (dur > 0 ? fmt_shortest(dur) + " s" : std::string("no duration"))
        << (art ? ", artwork" : "") << "]\n";
}

void cmd_list(session& s, const args_t&, const std::string&) {
  doc_ptr doc = snapshot(s.ctx);
  if (!doc) throw failure{"no state (out of memory)"};
  yyjson_val* root = yyjson_doc_get_root(doc.get());
  long long cur = yyjson_get_sint(yyjson_obj_get(root, "currentIndex"));
  yyjson_val* queue = yyjson_obj_get(root, "queue");
  s.out << "list: " << yyjson_arr_size(queue) << " in play order, "
        << yyjson_get_uint(yyjson_obj_get(root, "upNextCount")) << " up next\n";
  size_t idx, max;
  yyjson_val* track;
  yyjson_arr_foreach(queue, idx, max, track) {
    // Both markers are three characters wide, so rows line up through index 999: a current index 2
    // gives "  *  2  ". Even a 20-digit index needs only 26 bytes with the terminator.
    char head[32];
    std::snprintf(head, sizeof head, "%s%3zu  ", static_cast<long long>(idx) == cur ? "  *" : "   ",
                  idx);
    s.out << head << describe(track) << '\n';
  }
}

}  // namespace pbk_cli
